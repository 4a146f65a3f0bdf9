/*
 * Turns the rushload command line into a LoadConfig, or into a help, version or error outcome with
 * the reason in error. parse() declares every option on a QCommandLineParser and then checks the
 * values group by group in a fixed order. The attack comes first, because it decides whether
 * contestants may be absent. The seats come next, because each --offset must name a seat that
 * already exists. Host, port, timing and stopping options follow. The file-local helpers accept
 * only plain decimal text, so signs, blanks, exponents and hex are refused before any conversion,
 * and each failed check returns at once, leaving config partly filled.
 */
#include "LoadOptions.h"

#include "RushMessages.h"
#include "UserNameRule.h"
#include "WireClient.h"

#include <QCommandLineParser>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// A whole number in decimal digits only (no sign, no blanks) within [min, max].
std::optional<qint64> parseWhole(const QString &text, qint64 min, qint64 max)
{
    // At most 12 digits keeps the sum below 10^12, far inside qint64, so the loop below cannot
    // overflow before the range check; an empty text is refused rather than read as 0.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Builds the value digit by digit, so "0042" gives 42 and "4 2" or "+4" is refused above.
        value = value * 10 + (c.unicode() - u'0');
    }
    // The bounds are inclusive: parseWhole("0", 0, 60000) gives 0, but parseWhole("0", 1, 60)
    // gives nullopt.
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// Seconds as a plain positive decimal number such as 30 or 2.5.
std::optional<double> parseSeconds(const QString &text, double max)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if ((c < u'0' || c > u'9') && c != u'.')
            return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Zero is refused as well as anything above max, so "0" or "0.0" is an error and never means
    // no limit.
    if (!ok || !std::isfinite(value) || value <= 0 || value > max)
        return std::nullopt;
    return value;
}

QString quoted(const QString &text)
{
    // Wraps a value in single quotes so an empty or blank argument stays visible in the error
    // text.
    return u'\'' + text + u'\'';
}

QString nameFaultReason(Rush::NameFault fault)
{
    // Turns the host's name rule verdict into the phrase used after "contestant N:"; None yields
    // an empty string.
    switch (fault) {
    case Rush::NameFault::None:
        break;
    case Rush::NameFault::ControlCharacter:
        return QStringLiteral("the team name holds a line break or another control character");
    case Rush::NameFault::LineSeparator:
        return QStringLiteral("the team name holds a line or paragraph separator");
    case Rush::NameFault::DirectionControl:
        return QStringLiteral("the team name holds a text direction control (U+202A-U+202E, U+2066-U+2069)");
    case Rush::NameFault::TeamNameTooLong:
        return QStringLiteral("the team name is longer than %1 characters").arg(Rush::kMaxTeamNameChars);
    }
    return {};
}

// Every kind except None, in the order attackFromName tries them, so no name can map back to None
// by match.
constexpr AttackKind kAttackKinds[] = {AttackKind::Idle, AttackKind::Slow, AttackKind::Oversized,
                                       AttackKind::Deaf, AttackKind::Burst};

} // namespace

QString LoadOptions::attackName(AttackKind kind)
{
    // The spelling accepted by --attack for each kind; None has no name and gives an empty string.
    switch (kind) {
    case AttackKind::None:
        break;
    case AttackKind::Idle:
        return QStringLiteral("idle");
    case AttackKind::Slow:
        return QStringLiteral("slow");
    case AttackKind::Oversized:
        return QStringLiteral("oversized");
    case AttackKind::Deaf:
        return QStringLiteral("deaf");
    case AttackKind::Burst:
        return QStringLiteral("burst");
    }
    return {};
}

AttackKind LoadOptions::attackFromName(const QString &name)
{
    // An exact, case-sensitive match: "Idle" or " idle" gives None, which parse() reports as an
    // unknown kind.
    for (AttackKind kind : kAttackKinds) {
        if (attackName(kind) == name)
            return kind;
    }
    return AttackKind::None;
}

int LoadOptions::defaultAttackCount(AttackKind kind)
{
    // Used both for the default of --attack-count and for the help text, so the two cannot
    // disagree.
    switch (kind) {
    case AttackKind::None:
        return 0;
    case AttackKind::Idle:
        return 200; // more than the host keeps of connections that have not logged in
    case AttackKind::Slow:
        return 100;
    case AttackKind::Oversized:
        return 50;
    case AttackKind::Deaf:
        return 10;
    case AttackKind::Burst:
        return 60; // a full room
    }
    return 0;
}

bool LoadOptions::parseSeat(const QString &text, LoadSeat *seat, QString *error)
{
    // Only the first comma splits, so "3,Alpha,Beta" gives number 3 and team "Alpha,Beta".
    const qsizetype comma = text.indexOf(u',');
    const QString numberText = comma < 0 ? text : text.left(comma);
    // A result of 0 is the refusal signal; per the message below, that covers out-of-range
    // numbers, signs, blanks and leading zeros.
    const int number = Rush::parseContestantNumber(numberText);
    if (number == 0) {
        *error = QStringLiteral("contestant %1: the number must be 1 to 60, written without sign, blanks or "
                                "leading zero (N,TEAM)")
                     .arg(quoted(text));
        return false;
    }
    // With no comma, the team follows the --count naming, so "7" becomes team "Team 7".
    const QString team = comma < 0 ? QStringLiteral("Team %1").arg(number) : text.mid(comma + 1);
    // The host's own rule: a name it would refuse is reported here, with the reason.
    const Rush::NameFault fault = Rush::userNameFault(QString::number(number) + u',' + team);
    if (fault != Rush::NameFault::None) {
        *error = QStringLiteral("contestant %1: %2").arg(number).arg(nameFaultReason(fault));
        return false;
    }
    // The seat is written only after both checks pass, so on a false return it is left as the
    // caller gave it.
    seat->number = number;
    seat->team = team;
    return true;
}

LoadOptions::Outcome LoadOptions::parse(const QStringList &arguments, quint16 defaultPort)
{
    // Resets the result on every call, so a second parse() never carries seats, offsets or an
    // error over from the first.
    config = LoadConfig();
    config.port = defaultPort;
    error.clear();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Connects simulated contestants to a rush host, buzzes after every start and reports what the "
        "host announced against the time each contestant actually waited."));
    // Lets single-dash words act as long options, so -count 5 means --count 5 rather than a
    // cluster of one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version."));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Contestants 1 to N, named \"Team 1\" ... (N: 1 to 60)."),
                                   QStringLiteral("N"));
    const QCommandLineOption contestants(
        QStringLiteral("contestants"),
        QStringLiteral("A contestant as number,team name; repeat the option or list more contestants after "
                       "it, such as --contestants 3,Alpha 7,Beta."),
        QStringLiteral("N,TEAM"));
    // The default value here is what parser.value(host) returns when --host is absent, so the IPv4
    // check below also runs on 127.0.0.1.
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("The host's numeric IPv4 address (default 127.0.0.1)."),
                                  QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The host's port (default RUSH_PORT or 9009)."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption reaction(
        QStringLiteral("reaction"),
        QStringLiteral("Reaction time after each start, drawn evenly from MIN to MAX ms (default 100-800)."),
        QStringLiteral("MIN-MAX"));
    const QCommandLineOption offset(
        QStringLiteral("offset"),
        QStringLiteral(
            "Exact reaction of one contestant in ms, such as 7=120; repeatable, or comma-separated."),
        QStringLiteral("N=MS"));
    const QCommandLineOption rushes(
        QStringLiteral("rushes"), QStringLiteral("Stop after K starts, once every contestant's time is in."),
        QStringLiteral("K"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("Stop after S seconds."),
                                      QStringLiteral("S"));
    const QCommandLineOption retry(
        QStringLiteral("retry"),
        QStringLiteral("Keep trying to connect for S seconds while the host is not "
                       "listening yet (default 0: one attempt)."),
        QStringLiteral("S"));
    const QCommandLineOption ramp(
        QStringLiteral("ramp"),
        QStringLiteral("Open the contestants one after another, MS apart (default 0: all "
                       "at once)."),
        QStringLiteral("MS"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the reaction times, for a repeatable run."),
                                  QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Print only problems and the summary, not every message."));
    const QCommandLineOption attack(
        QStringLiteral("attack"),
        QStringLiteral("Also tries the host with misbehaving connections, alone or beside the contestants: "
                       "idle (connections that send nothing), slow (a log-in one byte at a time), oversized "
                       "(frames over the size limit and garbage), deaf (contestants that never read), burst "
                       "(contestants that all join in the same millisecond, again every few seconds). Runs "
                       "for --duration, %1 s by default.")
            .arg(kDefaultAttackDurationS),
        QStringLiteral("KIND"));
    const QCommandLineOption attackCount(
        QStringLiteral("attack-count"),
        QStringLiteral(
            "Connections of the attack, 1 to %1 (default: idle %2, slow %3, oversized %4, deaf %5, "
            "burst %6).")
            .arg(kMaxAttackCount)
            .arg(defaultAttackCount(AttackKind::Idle))
            .arg(defaultAttackCount(AttackKind::Slow))
            .arg(defaultAttackCount(AttackKind::Oversized))
            .arg(defaultAttackCount(AttackKind::Deaf))
            .arg(defaultAttackCount(AttackKind::Burst)),
        QStringLiteral("N"));
    parser.addOptions({help, version, count, contestants, host, port, reaction, offset, rushes, duration, retry, ramp,
                       seed, quiet, attack, attackCount});
    parser.addPositionalArgument(QStringLiteral("N,TEAM"),
                                 QStringLiteral("More contestants, after --contestants."),
                                 QStringLiteral("[N,TEAM ...]"));
    // Taken before parsing, so the help text is available even when parse() returns Error or Help.
    helpText = parser.helpText();

    // Parser errors such as an unknown option or a missing value win over --help and --version.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return Outcome::Error;
    }
    if (parser.isSet(help))
        return Outcome::Help;
    if (parser.isSet(version))
        return Outcome::Version;

    // An option given twice where only one value counts is a mistake worth naming.
    for (const QCommandLineOption *single :
         {&count, &host, &port, &reaction, &rushes, &duration, &retry, &ramp, &seed, &attack, &attackCount}) {
        // --contestants and --offset are left out of this list because they may repeat; --quiet
        // and the help flags take no value.
        if (parser.values(*single).size() > 1) {
            // For --count this is "count"; for help-like options with two names the long name is
            // last, matching how they were declared.
            error = QStringLiteral("--%1 is given more than once").arg(single->names().constLast());
            return Outcome::Error;
        }
    }

    // The attack, which may run without contestants.
    if (parser.isSet(attack)) {
        // The attack is read before the seats, because the check that there are no contestants has
        // to know whether an attack runs alone.
        config.attack = attackFromName(parser.value(attack));
        if (config.attack == AttackKind::None) {
            error = QStringLiteral("--attack takes idle, slow, oversized, deaf or burst, not %1")
                        .arg(quoted(parser.value(attack)));
            return Outcome::Error;
        }
        // A later --attack-count overrides this default; for example, --attack deaf alone gives 10
        // connections.
        config.attackCount = defaultAttackCount(config.attack);
    }
    // Checked after --attack so that --attack-count without an attack kind is named as such rather
    // than as a bad number.
    if (parser.isSet(attackCount)) {
        if (config.attack == AttackKind::None) {
            error = QStringLiteral("--attack-count needs --attack");
            return Outcome::Error;
        }
        const auto n = parseWhole(parser.value(attackCount), 1, kMaxAttackCount);
        if (!n) {
            error = QStringLiteral("--attack-count takes a number from 1 to %1, not %2")
                        .arg(kMaxAttackCount)
                        .arg(quoted(parser.value(attackCount)));
            return Outcome::Error;
        }
        config.attackCount = static_cast<int>(*n);
    }

    // Contestants.
    QStringList seatTexts = parser.values(contestants);
    // Positionals count as seats only together with --contestants, so "--contestants 3,Alpha
    // 7,Beta" yields "3,Alpha" from the option and "7,Beta" as a positional argument.
    const QStringList extra = parser.positionalArguments();
    if (!extra.isEmpty() && seatTexts.isEmpty()) {
        error = QStringLiteral("unexpected argument %1 (contestants are given with --count N or "
                               "--contestants N,TEAM ...)")
                    .arg(quoted(extra.first()));
        return Outcome::Error;
    }
    // Option values come first, then positionals, so seats keep the order written on the command
    // line.
    seatTexts += extra;
    if (parser.isSet(count) && !seatTexts.isEmpty()) {
        error = QStringLiteral("give either --count or --contestants, not both");
        return Outcome::Error;
    }
    if (parser.isSet(count)) {
        const auto n = parseWhole(parser.value(count), 1, Rush::kMaxContestant);
        if (!n) {
            error = QStringLiteral("--count takes a number from 1 to 60, not %1")
                        .arg(quoted(parser.value(count)));
            return Outcome::Error;
        }
        // --count 3 gives seats 1 "Team 1", 2 "Team 2" and 3 "Team 3", in that order.
        for (int k = 1; k <= *n; ++k)
            config.seats.append({k, QStringLiteral("Team %1").arg(k)});
    } else if (seatTexts.isEmpty()) {
        // An attack may run alone.
        if (config.attack == AttackKind::None) {
            error = QStringLiteral(
                "no contestants: give --count N or --contestants N,TEAM ..., or --attack KIND");
            return Outcome::Error;
        }
    } else {
        // Tracks numbers already taken, so "3,Alpha 3,Beta" is refused even though both names pass
        // parseSeat.
        QSet<int> numbers;
        for (const QString &text : seatTexts) {
            LoadSeat seat;
            if (!parseSeat(text, &seat, &error))
                return Outcome::Error;
            if (numbers.contains(seat.number)) {
                error = QStringLiteral("contestant number %1 is given twice").arg(seat.number);
                return Outcome::Error;
            }
            numbers.insert(seat.number);
            config.seats.append(seat);
        }
    }

    // Where the host is.
    const QString hostText = parser.value(host).trimmed();
    // The trimmed text is checked and stored, but the error quotes the raw value so the user sees
    // exactly what was typed.
    if (!WireClient::isDottedIPv4(hostText)) {
        error = QStringLiteral("--host takes a numeric IPv4 address such as 192.168.1.10, not %1")
                    .arg(quoted(parser.value(host)));
        return Outcome::Error;
    }
    config.host = hostText;
    // Without --port the defaultPort passed by the caller stays in config.port.
    if (parser.isSet(port)) {
        const auto p = parseWhole(parser.value(port), 1, 65535);
        if (!p) {
            error = QStringLiteral("--port takes a number from 1 to 65535, not %1")
                        .arg(quoted(parser.value(port)));
            return Outcome::Error;
        }
        config.port = static_cast<quint16>(*p);
    }

    // Reaction times.
    if (parser.isSet(reaction)) {
        const QString text = parser.value(reaction);
        // The text is split on '-', which also rules out negative numbers: "250" gives a fixed 250
        // ms, "100-800" a range, and "1-2-3" leaves both bounds empty and fails.
        const QStringList parts = text.split(u'-');
        std::optional<qint64> lo, hi;
        if (parts.size() == 1) {
            lo = hi = parseWhole(parts[0], 0, kMaxDelayMs);
        } else if (parts.size() == 2) {
            lo = parseWhole(parts[0], 0, kMaxDelayMs);
            hi = parseWhole(parts[1], 0, kMaxDelayMs);
        }
        // A reversed range such as 800-100 is refused, so reactionMinMs never exceeds
        // reactionMaxMs.
        if (!lo || !hi || *lo > *hi) {
            error =
                QStringLiteral("--reaction takes MIN-MAX in ms with 0 <= MIN <= MAX <= %1, such as 100-800, "
                               "not %2")
                    .arg(kMaxDelayMs)
                    .arg(quoted(text));
            return Outcome::Error;
        }
        config.reactionMinMs = static_cast<int>(*lo);
        config.reactionMaxMs = static_cast<int>(*hi);
    }
    // Offsets are read after the seats so that each number can be checked against them; "--offset
    // 7=120,9=80 --offset 3=0" gives three entries.
    for (const QString &value : parser.values(offset)) {
        for (const QString &item : value.split(u',')) {
            const qsizetype eq = item.indexOf(u'=');
            // An item without '=' gets number 0 and no ms, so it fails the same check as a bad
            // number or a bad ms value.
            const int number = eq < 0 ? 0 : Rush::parseContestantNumber(item.left(eq));
            const auto ms = eq < 0 ? std::nullopt : parseWhole(item.mid(eq + 1), 0, kMaxDelayMs);
            if (number == 0 || !ms) {
                error = QStringLiteral("--offset takes N=MS (contestant number 1 to 60, 0 to %1 ms), such as "
                                       "7=120, not %2")
                            .arg(kMaxDelayMs)
                            .arg(quoted(item));
                return Outcome::Error;
            }
            // An offset for a seat that does not run is refused, for example --count 5 with
            // --offset 7=120.
            const bool known = std::any_of(config.seats.cbegin(), config.seats.cend(),
                                           [number](const LoadSeat &s) { return s.number == number; });
            if (!known) {
                error = QStringLiteral("--offset %1: there is no contestant %2").arg(item).arg(number);
                return Outcome::Error;
            }
            // A duplicate is refused even across separate --offset options, so one contestant
            // never gets two exact reactions.
            if (config.offsetsMs.contains(number)) {
                error = QStringLiteral("--offset gives contestant %1 twice").arg(number);
                return Outcome::Error;
            }
            config.offsetsMs.insert(number, static_cast<int>(*ms));
        }
    }

    // When to stop.
    if (parser.isSet(rushes)) {
        // The lower bound of 1 means --rushes 0 is refused; the unset value 0 in config keeps
        // meaning no limit.
        const auto k = parseWhole(parser.value(rushes), 1, 1'000'000);
        if (!k) {
            error = QStringLiteral("--rushes takes a number from 1 to 1000000, not %1")
                        .arg(quoted(parser.value(rushes)));
            return Outcome::Error;
        }
        config.rushes = static_cast<int>(*k);
    }
    if (parser.isSet(duration)) {
        const auto s = parseSeconds(parser.value(duration), 1'000'000);
        if (!s) {
            error = QStringLiteral(
                        "--duration takes seconds above 0 and up to 1000000, such as 90 or 2.5, not %1")
                        .arg(quoted(parser.value(duration)));
            return Outcome::Error;
        }
        config.durationS = *s;
    } else if (config.attack != AttackKind::None) {
        config.durationS = kDefaultAttackDurationS; // an attack always ends by itself
    }
    if (parser.isSet(retry)) {
        const auto s = parseSeconds(parser.value(retry), 3600);
        if (!s) {
            error = QStringLiteral("--retry takes seconds above 0 and up to 3600, not %1")
                        .arg(quoted(parser.value(retry)));
            return Outcome::Error;
        }
        config.retryS = *s;
    }
    if (parser.isSet(ramp)) {
        const auto ms = parseWhole(parser.value(ramp), 0, 60'000);
        if (!ms) {
            error = QStringLiteral("--ramp takes ms from 0 to 60000, not %1").arg(quoted(parser.value(ramp)));
            return Outcome::Error;
        }
        config.rampMs = static_cast<int>(*ms);
    }
    if (parser.isSet(seed)) {
        // The whole quint32 range is allowed, so the cast below cannot truncate; --seed 0 is a
        // valid seed, distinct from no seed.
        const auto s = parseWhole(parser.value(seed), 0, 0xFFFFFFFFll);
        if (!s) {
            error = QStringLiteral("--seed takes a number from 0 to 4294967295, not %1")
                        .arg(quoted(parser.value(seed)));
            return Outcome::Error;
        }
        config.seed = static_cast<quint32>(*s);
    }
    // Reaching this point means every given option was valid; config now holds the run.
    config.quiet = parser.isSet(quiet);

    return Outcome::Run;
}
