// The profile-file service the settings routines rest on: sections in
// square brackets, key=value lines, names compared without regard to case.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "file_io.h"
#include "host_services.h"

namespace orvalt::ui {

// One profile file's text, edited in memory. Every line keeps its own line
// end, so that what a write does not touch stays byte for byte as it was.
class ProfileText {
  public:
    explicit ProfileText(const QByteArray &bytes = {});

    // The value of `key` in `section`, or nothing when either is absent.
    // Blanks around the value and one pair of enclosing quotes are dropped;
    // lines beginning with ";" are comments; the first of duplicates counts.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Replaces the key's value, or adds the key at the end of its section,
    // or adds the section at the end of the file.
    void setValue(const QString &section, const QString &key, const QString &value);

    QByteArray bytes() const;

  private:
    struct Line {
        QString text;
        QString end;  // "\r\n", "\n", or empty for a last line without one
    };
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    static std::optional<QString> sectionName(const QString &line);
    static std::optional<QString> keyName(const QString &line);

    QList<Line> lines_;
};

// The real service on files. A bare file name is looked for in WindowsDir().
// Only regular files are read or replaced; a write goes to a temporary file
// beside the file ("ini.tmp" for the settings file) and is renamed over it.
class FileProfileStore final : public ProfileStore {
  public:
    // `hook` sees every step of a write (see file_io.h); the program's
    // store stops where $ORVALT_TEST_STOP_SAVE_AT says.
    explicit FileProfileStore(StepHook hook = stopHookFromEnvironment());

    int getString(const QString &section, const QString &key, const QString &def, QString &out,
                  int size, const QString &path) override;
    bool writeString(const QString &section, const QString &key, const QString &value,
                     const QString &path, Finish finish = nullptr) override;

    static QString resolve(const QString &path);

  private:
    StepHook hook_;
};

}  // namespace orvalt::ui
