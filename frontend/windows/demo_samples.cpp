/*
 * Reads the ten samples from the built-in resources, pairing the lines of titles.txt with numbered
 * files.
 */
#include "demo_samples.h"

#include <QFile>

#include "program_icon.h"

namespace orvalt::ui {
namespace {

QByteArray resource(const QString &name) {
    QFile file(":/orvalt16/demo/" + name);
    // A missing resource gives empty bytes, so its sample keeps its place with an empty text.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

QVector<DemoSample> demoSamples() {
    programIcon();  // registers the program's resources, the samples among them
    const QList<QByteArray> titles = resource("titles.txt").split('\n');
    QVector<DemoSample> samples;
    for (int i = 0; i < 10; ++i) {
        // Index 0 names 01.sql, index 9 names 10.sql.
        const QString file = QString("%1.sql").arg(i + 1, 2, 10, QChar('0'));
        samples.push_back({i < titles.size() ? QString::fromLatin1(titles[i]) : QString(),
                           QString::fromLatin1(resource(file))});
    }
    return samples;
}

}  // namespace orvalt::ui
