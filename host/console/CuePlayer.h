#pragma once

#include <QObject>
#include <QString>

class IniFile;

// Plays the sound cue of a rush event without holding up the command that asked for it.
// A missing key, a missing or unreadable file, no audio device or no sound component only means
// no sound. The sound component is loaded at the first cue that names a file.
class CuePlayer : public QObject
{
    Q_OBJECT
public:
    CuePlayer(IniFile &ini, const QString &workDir, QObject *parent = nullptr);

    void PlayCue(int event);

    // The file a cue setting names: a bare file name is looked for in the program's directory,
    // then in the working directory. Empty when nothing playable is found.
    static QString resolve(const QString &setting, const QString &programDir, const QString &workDir);

    // The folder of the cue sounds that come with the program: share/rushbuzzer/sounds of the
    // installation programDir belongs to, else the one in the source tree (a program run from its
    // build folder). Empty when there is neither.
    static QString bundledSoundFolder(const QString &programDir);

private:
    IniFile &m_ini;
    QString m_workDir;
    QObject *m_cue = nullptr;
    bool m_noComponent = false;
};
