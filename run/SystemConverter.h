#pragma once
// Text from one code set into another through the C library's converter (iconv).

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// `bytes` in code set `from` as code set `to`; null where the C library has no such conversion or the
// bytes do not convert whole. Each character takes at most four bytes in `to`.
std::optional<QByteArray> systemConvert(QByteArrayView bytes, const char *from, const char *to);
