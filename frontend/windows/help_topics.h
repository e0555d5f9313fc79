// The six topics of the help window: their captions and their texts.
#pragma once

#include <QString>
#include <QStringList>

namespace orvalt::ui {

inline constexpr int kHelpTopicCount = 6;

// Caption of topic `index` (0 to 5), as the topic list shows it.
QString helpTopicCaption(int index);

// The lines of topic `index` (0 to 5); an empty string is an empty line.
QStringList helpTopicLines(int index);

// The whole text of a topic: every line followed by the line break `crlf`.
QString helpTopicText(int index, const QString &crlf);

}  // namespace orvalt::ui
