/*
 * Lists the files a request would write and looks for collisions among them. Both checks walk the
 * list from outputsOf(), one comparing outputs with each other and the other comparing them with
 * the data files. Each returns the message for the first collision it meets, or an empty string.
 */
#include "outputs.h"

#include "filesystem.h"
#include "headless.h"

#include <QDir>
#include <QHash>

namespace quorvel::cli {

// An empty path means the output was not asked for. A new single-file output needs an entry in
// `named` to take part in both checks.
QList<Output> outputsOf(const Request &request)
{
    QList<Output> outputs;
    if (request.toFolder) {
        const QDir folder(request.out);
        for (const QString &file : request.files)
            outputs.append({QStringLiteral("plot"), folder.filePath(pictureName(file))});
    } else if (!request.out.isEmpty()) {
        outputs.append({QStringLiteral("plot"), request.out});
    }
    if (!request.regional.out.isEmpty() && !request.regional.toFolder)
        outputs.append({QStringLiteral("regional"), request.regional.out});
    const std::pair<const char *, const QString *> named[] = {{"table", &request.table},
                                                              {"leads", &request.leads},
                                                              {"qq", &request.qq},
                                                              {"miami", &request.miami},
                                                              {"log", &request.log}};
    for (const auto &[option, path] : named) {
        if (!path->isEmpty())
            outputs.append({QString::fromLatin1(option), *path});
    }
    return outputs;
}

QString sharedOutputError(const Request &request)
{
    QHash<QByteArray, Output> byKey;
    for (const Output &output : outputsOf(request)) {
        const QByteArray key = outputKey(output.path);
        if (key.isEmpty())
            continue; // its folder is missing: reported on its own
        const auto it = byKey.constFind(key);
        // Two data files drawn into one picture of a folder have their own message.
        if (it != byKey.constEnd() && request.toFolder && it->option == output.option)
            continue;
        if (it != byKey.constEnd())
            return QStringLiteral("--%1 %2 and --%3 %4 would write one file")
                .arg(it->option, it->path, output.option, output.path);
        // The first output under a key stays stored, so with --table x.tsv --leads x.tsv the
        // message names --table first.
        byKey.insert(key, output);
    }
    return QString();
}

QString replacedInputError(const Request &request)
{
    // Keyed by identity: a folder of thousands of files takes one look-up per output.
    QHash<FileIdentity, QString> inputs;
    for (const QString &file : request.files) {
        if (const std::optional<FileIdentity> id = fileIdentity(file))
            inputs.insert(*id, file);
    }
    for (const Output &output : outputsOf(request)) {
        // An output without an identity cannot match an input and passes. Comparing identities
        // instead of path text lets two spellings of one file meet.
        const std::optional<FileIdentity> id = fileIdentity(output.path);
        const auto it = id ? inputs.constFind(*id) : inputs.constEnd();
        if (it != inputs.constEnd())
            return QStringLiteral("--%1 %2 would replace the data file %3")
                .arg(output.option, output.path, it.value());
    }
    return QString();
}

} // namespace quorvel::cli
