#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>

class QObject;
class QWidget;

// Sound and video: the document viewer's player and the short sound cues of a rush. Qt's
// multimedia libraries and the sound libraries they bring are large, and a host that plays
// nothing needs none of them, so this is a plugin that the host loads at the first sound or
// video it plays.
class MediaPlugin
{
public:
    virtual ~MediaPlugin() = default;

    // A view inside parent that plays the file once from the start, with play/pause and a
    // position bar; a picture for video, the file's name for sound. An error found while
    // playing is told to failed, once.
    virtual QWidget *createView(bool video, const QString &path, QWidget *parent,
                                const std::function<void(const QString &)> &failed) = 0;

    // A player of short sounds, owned by parent.
    virtual QObject *createCue(QObject *parent) = 0;
    // Plays the file on a player made by createCue, stopping what it played before. Returns at
    // once; a file that cannot be played only means no sound.
    virtual void playCue(QObject *cue, const QString &file) = 0;
};

#define MediaPlugin_iid "rushbuzzer.MediaPlugin/1.0"
Q_DECLARE_INTERFACE(MediaPlugin, MediaPlugin_iid)
