// The four sounds of the measuring window (resources SND_BEEP, SND_BIGBEEP, SND_DELETE,
// SND_POSITION). Played asynchronously; a sound that is still playing is not cut off. On a
// machine without an audio output (or a build without Qt Multimedia) nothing plays and nothing
// is said.
#pragma once

#include <QHash>
#include <QString>

class QSoundEffect;

namespace vesk::gui {

class TMeasureSounds {
 public:
  TMeasureSounds();
  ~TMeasureSounds();
  TMeasureSounds(const TMeasureSounds&) = delete;
  TMeasureSounds& operator=(const TMeasureSounds&) = delete;

  void Play(const QString& name);
  bool Available() const { return !effects_.isEmpty(); }

 private:
  QHash<QString, QSoundEffect*> effects_;
};

}  // namespace vesk::gui
