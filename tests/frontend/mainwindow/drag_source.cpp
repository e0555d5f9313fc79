// A small window that drags files as a file manager does: a mouse press on
// it starts a drag carrying the files named on the command line (as
// text/uri-list). It prints how each drag ended.
//   orvalt16_drag_source FILE...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource final : public QWidget {
  public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("drag source"));
        setGeometry(0, 0, 120, 120);
    }

  protected:
    void mousePressEvent(QMouseEvent *) override {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        QTextStream(stdout) << (done == Qt::CopyAction ? "copied" : "refused") << Qt::endl;
    }

  private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString &file : app.arguments().mid(1)) urls << QUrl::fromLocalFile(file);
    DragSource source(urls);
    source.show();
    return app.exec();
}
