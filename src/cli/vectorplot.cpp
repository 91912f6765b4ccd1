/*
 * Turns a scene into one picture value and hands the SVG or PDF writer a callback that paints it.
 * Both formats share this path and differ only in the writer called. The page size comes from the
 * same geometry that places the lead labels, so the two agree.
 */
#include "vectorplot.h"

namespace quorvel::cli {

painter::Picture pictureOf(const Scene &scene)
{
    painter::Picture picture;
    picture.regional = scene.regional;
    picture.pos = scene.pos;
    picture.value = scene.value;
    picture.n = int(scene.pos.size());
    picture.geometry = scene.geometry;
    picture.runs = scene.runs;
    picture.title = scene.shortname;
    picture.stripes = scene.stripes;
    picture.line = scene.line;
    picture.red = redStretch(scene.red, QString());
    const PlotGeometry &g = scene.geometry;
    for (const Locus &l : scene.leads) {
        // The genome-wide picture's x of a row is its x in the lists.
        if (!scene.regional && l.row >= scene.pos.size())
            continue;
        // A regional lead is placed by its own position and needs no row, which is why the range
        // check above spares it.
        const int x = scene.regional ? l.position : scene.pos.at(l.row);
        // Gene names are written in italics, as genetics writes them.
        const bool gene = !l.gene.isEmpty();
        // Without a gene, label 7 and position 5000 give the upright text "7:5000".
        picture.leads.append({QPoint(g.pixelX(x), g.pixelY(l.value)),
                              gene ? l.gene : QStringLiteral("%1:%2").arg(l.label).arg(l.position),
                              gene});
    }
    return picture;
}

namespace {

PaintPicture scenePainting(const Scene &scene)
{
    // The picture is captured by value, so painting doesn't depend on the scene still existing.
    return [picture = pictureOf(scene)](QPainter &painter) {
        return painter::paintVector(painter, picture);
    };
}

} // namespace

VectorWrite writeSvg(QIODevice *device, const Scene &scene)
{
    const PlotGeometry &g = scene.geometry;
    // The size argument selects the painter's overload, so this is no recursion.
    return writeSvg(device, QSize(g.fwidth, g.fheight),
                    scene.regional ? scene.tag : scene.shortname, scenePainting(scene));
}

VectorWrite writePdf(QIODevice *device, const Scene &scene)
{
    const PlotGeometry &g = scene.geometry;
    return writePdf(device, QSize(g.fwidth, g.fheight),
                    scene.regional ? scene.tag : scene.shortname, scenePainting(scene));
}

} // namespace quorvel::cli
