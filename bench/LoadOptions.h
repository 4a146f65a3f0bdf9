#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One simulated contestant seat: its number (1 to 60) and its team name.
struct LoadSeat
{
    int number = 0;
    QString team;
    // The log-in user name: number, comma, team name.
    QString userName() const { return QString::number(number) + u',' + team; }
};

// What a rushload attack does to the host; see LoadAttack.
enum class AttackKind { None, Idle, Slow, Oversized, Deaf, Burst };

// Everything one run of rushload needs.
struct LoadConfig
{
    QList<LoadSeat> seats;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 9009;
    int reactionMinMs = 100;
    int reactionMaxMs = 800;
    QMap<int, int> offsetsMs; // contestant number -> exact reaction in ms
    int rushes = 0;           // stop after this many starts; 0: no limit
    double durationS = 0;     // stop after this many seconds; 0: no limit
    double retryS = 0;        // keep trying to connect for this long while the host is not up
    int rampMs = 0;           // pause between opening one contestant and the next
    bool quiet = false;
    std::optional<quint32> seed; // for repeatable reaction times
    AttackKind attack = AttackKind::None;
    int attackCount = 0; // connections of the attack
};

// The command line of rushload.
class LoadOptions
{
public:
    enum class Outcome { Run, Help, Version, Error };

    static constexpr int kMaxDelayMs = 3'600'000;
    // An attack never holds more connections than this at once.
    static constexpr int kMaxAttackCount = 1000;
    // How long an attack runs when no --duration is given, in seconds.
    static constexpr double kDefaultAttackDurationS = 30;

    // arguments include the program name; defaultPort is what --port falls back to.
    Outcome parse(const QStringList &arguments, quint16 defaultPort);

    LoadConfig config;
    QString error;    // why the command line was refused
    QString helpText; // filled by parse()

    // "N,TEAM" or "N" (team "Team N"); false with error set for anything else.
    static bool parseSeat(const QString &text, LoadSeat *seat, QString *error);
    // The name of an attack kind on the command line, and back (None for an unknown name).
    static QString attackName(AttackKind kind);
    static AttackKind attackFromName(const QString &name);
    // The connections an attack of that kind opens when --attack-count is not given.
    static int defaultAttackCount(AttackKind kind);
};
