/*
 * Describes the two programs and parses a command line with QCommandLineParser into an outcome,
 * the port and whether to work in the per-user folder. parse() resets those public results before
 * every run; answer() wraps it, printing help, version or an error and giving an exit code, or
 * nullopt when the program should go on. Arguments that the program's passedOn predicate claims
 * are left out of parsing, so they are not rejected as unknown. enterUserFolder() makes the
 * per-user folder and changes into it.
 */
#include "ProgramCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

// Only the host offers the user-folder option and takes a passedOn predicate.
ProgramCommandLine::Program ProgramCommandLine::host(std::function<bool(const QString &)> passedOn)
{
    Program p;
    p.name = QStringLiteral("rushhost");
    p.description = QStringLiteral(
        "The quiz master's full-screen host of the Ventrel network quiz buzzer.\n"
        "Reads Rush.ini and writes rush-record.jsonl in the current folder.");
    p.portDescription = QStringLiteral("The port contestants connect to (default: RUSH_PORT, else 9009).");
    p.userFolderOption = true;
    p.passedOn = std::move(passedOn);
    return p;
}

ProgramCommandLine::Program ProgramCommandLine::pad()
{
    Program p;
    p.name = QStringLiteral("rushpad");
    p.description = QStringLiteral("A team's contestant program of the Ventrel network quiz buzzer.");
    p.portDescription = QStringLiteral("The host's port (default: RUSH_PORT, else 9009).");
    return p;
}

ProgramCommandLine::ProgramCommandLine(Program program) : m_program(std::move(program)) {}

ProgramCommandLine::Outcome ProgramCommandLine::parse(const QStringList &arguments)
{
    // Reset first, so a second parse never keeps a port or folder choice from an earlier one.
    output.clear();
    port = 0;
    useUserFolder = false;

    QCommandLineParser parser;
    parser.setApplicationDescription(m_program.description);
    // In this mode "-port 9000" is read as "--port 9000" and "-help" as "--help", not as the
    // letters h, e, l, p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Shows the version."));
    const QCommandLineOption portOption(QStringLiteral("port"), m_program.portDescription, QStringLiteral("PORT"));
    const QCommandLineOption userFolderOption(
        QStringLiteral("user-folder"),
        QStringLiteral("Works in %1 (made on first start) instead of the current folder: how the "
                       "desktop entry starts it.")
            .arg(QDir::toNativeSeparators(userFolderPath())));
    parser.addOptions({help, versionOption, portOption});
    if (m_program.userFolderOption)
        parser.addOption(userFolderOption);

    QStringList own;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Argument 0 is always kept: QCommandLineParser::parse takes the first element as the
        // program name and skips it, so dropping it would lose the first real option.
        if (i == 0 || !m_program.passedOn || !m_program.passedOn(arguments[i]))
            own << arguments[i];
    }
    // An empty list still gets a first element for parse to skip.
    if (own.isEmpty())
        own << m_program.name;
    // The result is only checked after help and version, so those answer even when other arguments
    // are bad.
    const bool parsed = parser.parse(own);

    // Asked for help, the user gets it, whatever else is on the line.
    if (parser.isSet(help)) {
        output = parser.helpText();
        // The usage line names the program as it is known, not by the path it was started with
        // (nor by a placeholder, before an application object exists).
        const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                              : QStringLiteral("<executable_name>");
        const QString usage = QStringLiteral("Usage: ");
        // For example "Usage: ./build/rushhost [options]" becomes "Usage: rushhost [options]": the
        // text after "Usage: " and as long as the started path is replaced.
        if (!started.isEmpty() && output.startsWith(usage + started))
            output.replace(usage.size(), started.size(), m_program.name);
        return Outcome::Help;
    }
    if (parser.isSet(versionOption)) {
        output = m_program.name + u' ' + version() + u'\n';
        return Outcome::Version;
    }
    if (!parsed) {
        output = parser.errorText();
        return Outcome::Error;
    }
    // The parser accepts positional arguments without complaint; this program takes none, so the
    // first is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        output = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return Outcome::Error;
    }
    if (parser.isSet(portOption)) {
        const QString text = parser.value(portOption);
        bool ok = false;
        const uint value = text.toUInt(&ok);
        // "0" and "70000" are both refused; when the option is absent, port stays 0.
        if (!ok || value < 1 || value > 65535) {
            output = QStringLiteral("The port must be a number from 1 to 65535, not '%1'.").arg(text);
            return Outcome::Error;
        }
        port = quint16(value);
    }
    // The && keeps isSet from being asked about an option the parser was never given.
    useUserFolder = m_program.userFolderOption && parser.isSet(userFolderOption);
    return Outcome::Run;
}

// Help and version always print and return 0. An error returns nullopt unprinted unless final, so
// only a final call prints it and returns 2.
std::optional<int> ProgramCommandLine::answer(const QStringList &arguments, bool final)
{
    switch (parse(arguments)) {
    case Outcome::Help:
    case Outcome::Version:
        std::fputs(output.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    case Outcome::Error:
        if (!final)
            return std::nullopt;
        std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", qPrintable(m_program.name),
                     qPrintable(output), qPrintable(m_program.name));
        return 2;
    case Outcome::Run:
        break;
    }
    return std::nullopt;
}

// Each argv entry is decoded with the local 8-bit encoding.
QStringList ProgramCommandLine::arguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QString ProgramCommandLine::userFolderPath()
{
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when that is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/rushhost");
}

// mkpath also succeeds when the folder already exists; error is written only when a pointer is
// given.
bool ProgramCommandLine::enterUserFolder(QString *error)
{
    const QString folder = userFolderPath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        if (error)
            *error = QStringLiteral("Cannot work in the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

QString ProgramCommandLine::version()
{
    // RUSH_VERSION must be defined as a string literal when building.
    return QStringLiteral(RUSH_VERSION);
}
