#include "pngwriter.h"

#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <vector>

namespace quorvel {

namespace {

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void flushNothing(png_structp) {}

// libpng would print its messages on standard error; the caller says what failed.
[[noreturn]] void failQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Every step that can fail is in here: libpng leaves it by longjmp, past no destructor (the
// buffers it uses belong to the caller).
bool writeRows(png_structp png, png_infop info, const QImage &image, bool alpha,
               std::vector<png_text> &texts, std::vector<png_byte> &row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()),
                     png_uint_32(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        if (alpha) {
            png_write_row(png, image.constScanLine(y)); // RGBA8888: the bytes as PNG has them
            continue;
        }
        const QRgb *pixel = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        png_byte *out = row.data();
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = png_byte(qRed(pixel[x]));
            out[1] = png_byte(qGreen(pixel[x]));
            out[2] = png_byte(qBlue(pixel[x]));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool writePng(QIODevice *device, const QImage &source)
{
    if (source.isNull() || !device)
        return false;
    const bool alpha = source.hasAlphaChannel();
    // The pixels as the rows are written: 0xffRRGGBB words, or RGBA bytes unpremultiplied.
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB32;
    const QImage image = source.format() == format ? source : source.convertToFormat(format);
    if (image.isNull())
        return false;

    // The text entries, in UTF-8 (iTXt); kept alive until the header is written.
    QList<QByteArray> keys, values;
    std::vector<png_text> texts;
    for (const QString &key : image.textKeys()) {
        keys << key.left(79).toLatin1();
        values << image.text(key).toUtf8();
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        png_text text = {};
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = keys[i].data();
        text.text = values[i].data();
        text.itxt_length = size_t(values[i].size());
        texts.push_back(text);
    }
    std::vector<png_byte> row(alpha ? 0 : size_t(image.width()) * 3); // RGB rows only

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info) {
        png_set_write_fn(png, device, writeBytes, flushNothing);
        written = writeRows(png, info, image, alpha, texts, row);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

} // namespace quorvel
