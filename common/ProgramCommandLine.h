#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The command line of rushhost and rushpad. main() reads it twice: first before the application
// object exists, so that --help and --version answer on a terminal without a display; then from
// the application's arguments, once Qt has taken its own options (-platform and the like) away,
// for the settings, where a mistake is reported and ends the program.
class ProgramCommandLine
{
public:
    struct Program
    {
        QString name; // as in "Usage: rushhost" and "rushhost 1.0"
        QString description;
        QString portDescription;
        bool userFolderOption = false; // --user-folder: the host's desktop entry
        // Arguments the parser leaves alone, read elsewhere by the program.
        std::function<bool(const QString &)> passedOn;
    };
    static Program host(std::function<bool(const QString &)> passedOn);
    static Program pad();

    enum class Outcome { Run, Help, Version, Error };

    explicit ProgramCommandLine(Program program);

    // Reads arguments (the program's path first) into the fields below. --help and --version win
    // over anything else on the line, a mistake included.
    Outcome parse(const QStringList &arguments);

    // parse() and then what main() does with the outcome: help and version are printed on
    // standard output (exit status 0), a mistake on standard error (status 2) when final. Empty
    // when the program goes on.
    std::optional<int> answer(const QStringList &arguments, bool final);

    // The arguments of main() before an application object exists.
    static QStringList arguments(int argc, char *argv[]);

    // The per-user folder the host works in when started from its desktop entry:
    // $XDG_DATA_HOME/rushhost, ~/.local/share/rushhost by default.
    static QString userFolderPath();
    // Makes the user folder (when it is not there yet) the current folder; false with the
    // reason when it cannot be.
    static bool enterUserFolder(QString *error);

    static QString version();

    QString output; // the help text, the version line or the mistake
    quint16 port = 0; // --port; 0 when not given (RUSH_PORT or 9009 then)
    bool useUserFolder = false; // --user-folder given

private:
    Program m_program;
};
