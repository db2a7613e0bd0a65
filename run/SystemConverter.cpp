/*
 * Passes the whole input through a newly opened iconv descriptor in one call, and closes it before
 * checking the result, so a failed conversion releases it too.
 */
#include "run/SystemConverter.h"

#include <iconv.h>

std::optional<QByteArray> systemConvert(QByteArrayView bytes, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    QByteArray in = bytes.toByteArray();
    // Sized for one character per input byte: 3 bytes get room for 16.
    QByteArray out(in.size() * 4 + 4, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    std::size_t inLeft = std::size_t(in.size());
    std::size_t outLeft = std::size_t(out.size());
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == std::size_t(-1))
        return std::nullopt;
    // outLeft now counts the unused bytes: with 5 of 16 written, 11 are cut.
    out.chop(qsizetype(outLeft));
    return out;
}
