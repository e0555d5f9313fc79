#include "format_request.h"

#include <algorithm>
#include <cstring>

#include "orvalt16.h"

namespace orvalt::ui {

QString tooLongMessage(const QString &crLf) {
    return QStringLiteral("This version of the executable can process the input string up to ") +
           QString::number(kTextCapacity) + QStringLiteral(" bytes long. ") + crLf + crLf;
}

QString tooLongTitle() {
    return QStringLiteral("The input string is too long for the current executable settings!");
}

FormatRequest::FormatRequest(const QString &statement) : encoded_(encodeForLibrary(statement)) {
    // The statement goes in padded with spaces to the full capacity; the
    // library trims them again. One that does not fit is never copied.
    text_.fill(' ');
    text_[kTextCapacity] = '\0';
    if (!isTooLong()) std::copy(encoded_.bytes.cbegin(), encoded_.bytes.cend(), text_.begin());
    error_.fill(' ');
    error_[kErrorCapacity] = '\0';
}

FormatResult FormatRequest::run(Formatter &formatter) {
    Q_ASSERT(!isEmpty() && !isTooLong());
    FormatResult result;
    result.code = formatter.format(text_.data(), kTextCapacity, error_.data(), kErrorCapacity, 0);
    // Guard against a library that leaves no NUL: never read past a buffer.
    const auto upToNul = [](const auto &buffer) {
        const auto *end = static_cast<const char *>(std::memchr(buffer.data(), 0, buffer.size()));
        return QByteArray(buffer.data(), end ? end - buffer.data() : qsizetype(buffer.size()));
    };
    QByteArray text = upToNul(text_);
    // The filler spaces belong to the call, not to the statement: one sent
    // back unformatted comes back without them.
    const qsizetype sent = encoded_.bytes.size();
    if (result.code == ORVALT_REFUSED && text.size() == kTextCapacity &&
        std::all_of(text.cbegin() + sent, text.cend(), [](char c) { return c == ' '; }))
        text.truncate(sent);
    result.text = decodeFromLibrary(text, encoded_.encoding);
    // The reports are plain ASCII; decode them like the text all the same.
    result.error = decodeFromLibrary(upToNul(error_), encoded_.encoding);
    return result;
}

}  // namespace orvalt::ui
