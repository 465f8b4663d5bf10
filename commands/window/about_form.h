// The one frameless, stay-on-top window that is both the start-up splash, whose status
// line tells what is loading, and the About box with its credits.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QLabel;
class QPlainTextEdit;
class TMainWindowHub;

class TForm12 : public QWidget {
    Q_OBJECT
public:
    // centreOn: the main window, which it is centred on and goes with; nil for the splash.
    explicit TForm12(QWidget* centreOn = nullptr);
    ~TForm12() override;

    QLabel* Image1;
    QLabel* Label_version;
    QLabel* Lab_LoadingInfos;
    QLabel* Image2;
    QWidget* Panel2;
    QPlainTextEdit* Memo1;

    // The About box: the credits panel beside the picture.
    void ShowCredits();
    void Image1Click();
    void Image2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The window while it is open (the splash or the About box).
extern QPointer<TForm12> Form12;
// The maker's web address, opened by the small picture.
extern const char kMakerAddress[];

// The splash at start-up, centred on the screen.
void ShowSplash();
// What the splash says is loading now; nothing once it is gone.
void ShowLoadingInfo(const std::string& text);
// Closes the splash, if it is still up.
void CloseSplash();
// Help > "About..": a fresh window with the credits, replacing a splash that is still up.
void ShowAboutBox(QWidget* mainWindow);
// Puts "About.." into the main window's Help menu, after "Version".
void InstallAboutItem(TMainWindowHub& window);
