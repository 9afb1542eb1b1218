#include "measure/MeasureSounds.h"

#ifdef VESK_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#endif

namespace vesk::gui {

#ifdef VESK_HAVE_MULTIMEDIA
namespace {
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace
#endif

TMeasureSounds::TMeasureSounds() {
#ifdef VESK_HAVE_MULTIMEDIA
  // Without an output device the effects would only complain on the console; so does the
  // audio back end when it finds no sound server, which is no news to the user either.
  QtMessageHandler previous = qInstallMessageHandler(Quiet);
  bool noOutput = QMediaDevices::defaultAudioOutput().isNull();
  qInstallMessageHandler(previous);
  if (noOutput) return;
  for (const char* name : {"SND_BEEP", "SND_BIGBEEP", "SND_DELETE", "SND_POSITION"}) {
    auto* effect = new QSoundEffect();
    effect->setSource(QUrl(QString("qrc:/measure/sounds/%1.wav").arg(name)));
    effects_.insert(name, effect);
  }
#endif
}

TMeasureSounds::~TMeasureSounds() {
#ifdef VESK_HAVE_MULTIMEDIA
  qDeleteAll(effects_);
#endif
}

void TMeasureSounds::Play(const QString& name) {
#ifdef VESK_HAVE_MULTIMEDIA
  QSoundEffect* effect = effects_.value(name);
  if (effect && !effect->isPlaying()) effect->play();
#else
  Q_UNUSED(name);
#endif
}

}  // namespace vesk::gui
