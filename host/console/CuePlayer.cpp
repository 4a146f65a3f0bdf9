/*
 * Plays the sound set for a cue event. PlayCue maps the event to its Rush.ini sound key, reads
 * that setting when the cue fires, turns it into a readable file with resolve, and passes the file
 * to the media plugin. The plugin's cue object is made once and reused, and a failed plugin load
 * silences every later cue.
 */
#include "CuePlayer.h"

#include "ErrorReporting.h"
#include "Helpers.h"
#include "MediaPlugin.h"
#include "RushIni.h"
#include "ViewerPlugins.h"

#include <QDir>
#include <QFileInfo>

CuePlayer::CuePlayer(IniFile &ini, const QString &workDir, QObject *parent)
    : QObject(parent), m_ini(ini), m_workDir(workDir)
{
}

// A setting containing a slash or backslash is its own path, with backslashes made slashes. A bare
// name is tried in programDir, then in workDir. The first readable file wins, as an absolute path;
// a blank setting or no match gives empty.
QString CuePlayer::resolve(const QString &setting, const QString &programDir, const QString &workDir)
{
    const QString name = setting.trimmed();
    if (name.isEmpty())
        return {};
    QStringList candidates;
    if (name.contains(u'/') || name.contains(u'\\')) {
        candidates << QString(name).replace(u'\\', u'/');
    } else {
        candidates << JoinPath(name, programDir) << JoinPath(name, workDir);
    }
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return {};
}

// Tries the sounds folder beside the program's parent folder, then the build-time source folder if
// one is defined, and returns the first that exists, else empty.
QString CuePlayer::bundledSoundFolder(const QString &programDir)
{
    const QStringList candidates = {
        QDir::cleanPath(programDir + QStringLiteral("/../share/rushbuzzer/sounds")),
#ifdef RUSH_SOUNDS_SOURCE_DIR
        QStringLiteral(RUSH_SOUNDS_SOURCE_DIR),
#endif
    };
    for (const QString &folder : candidates) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

void CuePlayer::PlayCue(int event)
{
    // A sound is never worth stopping a rush command for.
    runGuarded([&] {
        const RushIni::TextKey *key = RushIni::soundKeyForCue(event);
        if (!key)
            return;
        const QString file = resolve(RushIni::read(m_ini, *key), GetProgramDir(), m_workDir);
        if (file.isEmpty())
            return;
        // Checked only once a file resolves, so an event with no sound set never tries to load the
        // plugin.
        if (m_noComponent)
            return;
        QString error;
        MediaPlugin *media = ViewerPlugins::media(&error);
        if (!media) {
            // Said once; the cues stay silent for the rest of the host's life.
            m_noComponent = true;
            qWarning("rushhost: sound cues are off: %s", qUtf8Printable(error));
            return;
        }
        // Made on the first cue that plays and reused for every later one.
        if (!m_cue)
            m_cue = media->createCue(this);
        media->playCue(m_cue, file);
    });
}
