// The ten sample statements of the demo window: the program's fixed test
// data for the formatter, built into the program from data/demo.
#pragma once

#include <QString>
#include <QVector>

namespace orvalt::ui {

struct DemoSample {
    QString title;  // as the list shows it, trailing space included
    QString text;   // the raw statement, character for character
};

// The samples in their fixed order, index 0 to 9.
QVector<DemoSample> demoSamples();

}  // namespace orvalt::ui
