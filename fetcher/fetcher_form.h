#pragma once

#include "persistent_form.h"
#include "stats_refresh.h"

#include <QStringList>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace vl {

class TFlatButton;
class TStepProgressBar;

// pingrove's window: the stats address and folder, "Update Stats" and "Close", the log of the
// last refresh and its progress bar. With "-autoupdate" it runs one refresh and closes itself.
class TForm1 : public TPersistentForm
{
    Q_OBJECT
public:
    // programFolder: the fetcher's own folder, ending in "/"; arguments: those after the
    // program name.
    TForm1(const QString& programFolder, const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    bool isAutoUpdate() const { return autoUpdate_; }
    QString pingerAddress() const { return pingerAddress_; }
    const RefreshResult& lastRefresh() const { return lastRefresh_; }
    // The status the program ends with: not 0 after an unattended run that did not refresh
    // every file or could not open or create one of its files.
    int exitCode() const { return exitCode_; }

    // Lets tests run Wget through a recorder; empty runs P/Wget/wget.
    void setWgetRunner(std::function<WgetOutcome(const QStringList&)> runner);

    QPlainTextEdit* RichEdit2 = nullptr;
    QFrame* Panel2 = nullptr;
    TStepProgressBar* StepProgressBar1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* AutoSelectCurrentFolder1 = nullptr;
    QFrame* Panel1 = nullptr;
    TFlatButton* FlatButton1 = nullptr;
    TFlatButton* FlatButton2 = nullptr;
    QLabel* Panel3 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;

    void FormCreate();
    void FormActivate();
    void FormResize();
    void Button1Click();
    void Button2Click();
    void Edit7DblClick();
    void AutoSelectCurrentFolder1Click();
    void ComboBox1Change();
    void Panel3DblClick();

protected:
    void InitPersistedProps() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void publishComponents();
    void homeAndTab();
    bool loadInputFile(const QString& path, QStringList& lines);

    QString programFolder_;
    QStringList arguments_;
    bool autoUpdate_ = false;
    QString pingerAddress_;
    bool firstActivation_ = true;
    bool firstShow_ = true;
    bool inputFileMissing_ = false;
    bool running_ = false;
    bool closeRequested_ = false;
    int exitCode_ = 0;
    RefreshResult lastRefresh_;
    std::function<WgetOutcome(const QStringList&)> wgetRunner_;
};

} // namespace vl
