// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The library's text rules, in one place: how each family's text is encoded
// when it is written and decoded when it is read. Every reader and writer of
// Exif, IPTC, XMP and comment text goes through these functions, so the rule
// does not depend on the process locale and no caller decodes on its own.
//
// - Exif text (ASCII type) is written as UTF-8 and read as UTF-8 when the
//   stored bytes are valid UTF-8, else as Latin-1 (how many cameras and
//   other writers store Exif text).
// - IPTC text is read by the data's own marker: ESC % G in
//   "Iptc.Envelope.CharacterSet" means UTF-8; without it a dataset is UTF-8
//   when its bytes are valid UTF-8, else Latin-1. Text is written as UTF-8
//   with the marker; datasets already there that are not valid UTF-8 are
//   converted from Latin-1 when the marker is newly set, so that their
//   meaning does not change. Length limits count bytes of UTF-8 and cut at a
//   character boundary.
// - XMP text crosses the engine as UTF-8.
// - Numbers and dates as text are ASCII (formatted in the C locale).

#include "core/enginecompat_p.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string>

namespace PictavoIface
{

// ---- general ----

/// True when @p size bytes at @p data are well-formed UTF-8: no stray
/// continuation bytes, no overlong forms, no surrogates, nothing above
/// U+10FFFF, no sequence cut short. Plain ASCII is valid UTF-8.
bool isValidUtf8(const char* data, int size);
inline bool isValidUtf8(const QByteArray& bytes)
{
    return isValidUtf8(bytes.constData(), bytes.size());
}

/// Bytes up to their first NUL, as a C string ends.
QByteArray untilNul(const std::string& text);

/// Text in UTF-8 for the engine, ending at the first NUL as a C string does.
std::string utf8Text(const QString& text);

/// Text in Latin-1 for the engine, ending at the first NUL: only for forms
/// that are ASCII by construction (dates, times, numbers).
std::string latin1Text(const QString& text);

/// Exif text of a date-time, as the date tags hold it ("yyyy:MM:dd
/// hh:mm:ss"). Formatted in the C locale: Qt 5 formats a pattern with the
/// system locale's digits (Arabic-Indic ones under an Arabic locale).
std::string exifDateTimeText(const QDateTime& dateTime);

/// Stored bytes as valid UTF-8 by the legacy rule of Exif text and of IPTC
/// without the marker: kept when they are valid UTF-8, else converted from
/// Latin-1. Cut at the first NUL.
std::string legacyTextAsUtf8(const std::string& bytes);

/// @p text with every line feed made a blank when @p replace is true: the
/// single-line form of the getters' replaceLineBreaks option and of the data
/// lists.
QString replacingLineBreaks(QString text, bool replace = true);

/// A key handed over as a C string, as the engine receives it. A null key
/// is taken as an empty one, which the engine refuses as an invalid key: the
/// operation then reports it like any other bad key.
std::string keyString(const char* key);

/// The context message of an operation on one key: @p message (Latin-1)
/// with "%1" replaced by @p key (a null key names none).
QString keyContext(const char* message, const char* key);

/// The engine's printed form of @p datum, as Metadatum::print(@p metadata)
/// gives it: the bytes the engine writes to a stream, which each family
/// decodes by its own text rule. print() builds a new stream for every value,
/// which costs more than the printing of most values; this writes through one
/// stream per thread, put back before each value into the state of a new one.
/// The engine's print functions change the flags, the precision, the field
/// width and the fill character of the stream, nothing else. The text is the
/// thread's until its next call.
const std::string& printedValue(const Exiv2::Metadatum& datum, const Exiv2::ExifData* metadata = nullptr);

// ---- Exif ----

/// Text as an Exif text value receives it: UTF-8, up to the first NUL.
std::string exifText(const QString& text);

/// Stored (or printed) Exif text bytes as text: UTF-8 when valid, else
/// Latin-1, whatever the process locale. Cut at the first NUL.
QString decodeExifText(const QByteArray& bytes);
QString decodeExifText(const std::string& bytes);

/// The saving rule for Exif text that the engine converts into XMP: the
/// bytes of an Exif text value made valid UTF-8 by the Exif rule.
inline std::string exifTextAsUtf8(const std::string& bytes)
{
    return legacyTextAsUtf8(bytes);
}

/// Every Exif text value (ASCII type) of @p exif made valid UTF-8 by the
/// Exif rule, in place: values that are valid UTF-8 keep their bytes. For
/// Exif data the engine is about to convert into XMP, whose toolkit refuses
/// bytes that are not UTF-8.
void convertExifTextToUtf8(Exiv2::ExifData& exif);

// ---- IPTC ----

/// The key of the IPTC character-set dataset.
extern const char iptcCharsetKey[];

/// ESC % G, the ISO 2022 escape sequence that announces UTF-8.
extern const char iptcUtf8Marker[];

/// True when the first "Iptc.Envelope.CharacterSet" dataset of @p iptc holds
/// the UTF-8 marker.
bool hasIptcUtf8Marker(const Exiv2::IptcData& iptc);

/// IPTC text bytes as text: UTF-8 when the data carries the UTF-8 marker
/// (@p utf8Marked), otherwise UTF-8 when the bytes are valid UTF-8, else
/// Latin-1. Cut at the first NUL.
QString decodeIptcText(const QByteArray& bytes, bool utf8Marked);
QString decodeIptcText(const std::string& bytes, bool utf8Marked);

/// The saving rule for IPTC text that the engine converts into XMP: the
/// bytes of an IPTC text dataset made valid UTF-8 by the IPTC rule
/// (sequences that are not UTF-8 in marked data become U+FFFD).
std::string iptcTextAsUtf8(const std::string& bytes, bool utf8Marked);

/// Every IPTC text dataset (string value) of @p iptc made valid UTF-8 by the
/// IPTC rule, in place; datasets that are valid UTF-8 keep their bytes, the
/// character-set dataset is left alone. Run before the marker is newly set,
/// so that Latin-1 datasets keep their meaning, and for IPTC data the engine
/// is about to convert into XMP.
void convertIptcTextToUtf8(Exiv2::IptcData& iptc);

/// Marks @p iptc as UTF-8: converts its legacy datasets first when it had
/// no marker, then sets ESC % G in the first "Iptc.Envelope.CharacterSet"
/// dataset (appended when there is none). The marker is a string value of
/// its own, so it holds the three bytes whatever type a dataset there had.
void setIptcUtf8Marker(Exiv2::IptcData& iptc);

/// Sets IPTC dataset @p key to @p text in UTF-8 and marks the data as
/// UTF-8 (setIptcUtf8Marker), the rule of every IPTC text write.
void setIptcUtf8Text(Exiv2::IptcData& iptc, const char* key, const QString& text);

/// @p text in UTF-8 (up to its first NUL) cut to at most @p maxBytes bytes,
/// at a character boundary: the IPTC limits count octets. A limit of 0 or
/// less gives an empty text.
std::string iptcLimitedText(const QString& text, int maxBytes);

// ---- XMP ----

/// XMP text read back from the engine: UTF-8, up to its first NUL.
QString decodeXmpText(const std::string& text);

// ---- comments ----

/// Bytes as text: UTF-8 when they hold at least one well-formed multi-byte
/// sequence and only text characters below 128, else the local 8-bit
/// encoding. Stops at the first NUL; null for no bytes. The rule of the file
/// comment, which carries no character set of its own.
QString decodeTextBytes(const QByteArray& bytes);

/// JIS (ISO-2022-JP) bytes of an Exif comment as text, up to the first NUL;
/// guessed by decodeTextBytes where the platform has no JIS decoder.
QString decodeJisText(const char* text);

} // namespace PictavoIface
