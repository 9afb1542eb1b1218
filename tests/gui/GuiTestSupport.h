// Shared pieces of the desktop tests: scripted message and file dialogs, a clean settings
// record and user store per test, and a started main window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>

#include "app/VESKDataStackForm.h"
#include "app/VESKMainForm.h"
#include "base/UserDialog.h"
#include "settings/UserStore.h"
#include "settings/VESKOptions.h"
#include "settings/VESKOptionsForm.h"
#include "widgets/GuiDialogs.h"

namespace vesk::gui::test {

inline std::string SharedData(const std::string& rel) {
  return std::string(VESK_SHARED_DATA_DIR) + "/" + rel;
}

// Answers the file dialogs from queues and keeps every request for inspection.
class TFakeFileDialogs : public IFileDialogs {
 public:
  QStringList OpenFiles(QWidget*, TFileDialogRequest& request, bool multiple) override {
    Requests.push_back(request);
    Multiple.push_back(multiple);
    if (OpenAnswers.empty()) return {};
    auto [files, index] = OpenAnswers.front();
    OpenAnswers.pop_front();
    request.FilterIndex = index;
    return files;
  }
  QString SaveFile(QWidget*, TFileDialogRequest& request) override {
    Requests.push_back(request);
    if (SaveAnswers.empty()) return {};
    auto [file, index] = SaveAnswers.front();
    SaveAnswers.pop_front();
    request.FilterIndex = index;
    return file;
  }
  bool InputText(QWidget*, const QString& caption, const QString& prompt, QString& value) override {
    Inputs.push_back({caption, prompt, value});
    if (TextAnswers.empty()) return false;
    value = TextAnswers.front();
    TextAnswers.pop_front();
    return true;
  }
  std::deque<std::pair<QStringList, int>> OpenAnswers;
  std::deque<std::pair<QString, int>> SaveAnswers;
  std::deque<QString> TextAnswers;
  std::vector<TFileDialogRequest> Requests;
  std::vector<bool> Multiple;
  std::vector<QStringList> Inputs;
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    SetUserStoreFolder(Path("store"));
    ResetPreferences();
    Preferences().General.WorkingDirectory = Path("");
    Preferences().General.SampleDirectory = Path("");
    Preferences().General.ReferenceDirectory = Path("");
  }
  void TearDown() override {
    SetUserStoreFolder("");
    ResetPreferences();
  }
  std::string Path(const std::string& name) const {
    return (temp.path() + "/" + QString::fromStdString(name)).toStdString();
  }

  // Runs `action` as soon as the next modal dialog is up.
  static void WhenModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      action(modal);
    });
  }

  // Lets a shown main window come onto the screen and make its first-start check.
  static void SettleFirstStart(TfrmMainForm* main) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && !(main->windowHandle() && main->windowHandle()->isExposed()))
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The check looks again every 50 ms until the window is there.
    const qint64 exposed = clock.elapsed();
    while (clock.elapsed() < exposed + 120) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  static void Key(QWidget* target, int key, const QString& text = {},
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
  }

  QTemporaryDir temp;
  TScriptedDialog dialog;
  TUserDialogScope dialogScope{&dialog};
  TFakeFileDialogs files;
  TFileDialogsScope filesScope{&files};
};

// A started main window: the three start stacks exist.
class MainFormTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = std::make_unique<TfrmMainForm>();
    form->SetStartFiles(startFiles);
    form->show();
    // The first start opens the options dialog once the main window is on the screen; the
    // tests of other windows begin with it closed again.
    SettleFirstStart(form.get());
    if (form->OptionsForm()->isVisible()) form->OptionsForm()->reject();
  }
  void TearDown() override {
    dialog.DefaultAnswer = TDialogAnswer::Yes;
    form.reset();
    GuiTest::TearDown();
  }
  PDataStack Stack(int i) const { return form->DataStackList.at(static_cast<size_t>(i)); }
  TfrmDataStackForm* Window(int i) const { return form->FormOf(Stack(i)); }

  QStringList startFiles;
  std::unique_ptr<TfrmMainForm> form;
};

}  // namespace vesk::gui::test
