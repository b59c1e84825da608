#pragma once
// The updater's one window: a banner, the download gauge, a line of text and
// the "Finish" and "Cancel" buttons. The download runs on its own thread and
// reports here through queued signals only.
#include <QDialog>
#include <QString>

#include "zanvo/skin/skin.h"
#include "zanvo/updater/update.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zanvo::updater {

class TForm_UpdateZurare : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_UpdateZurare(QWidget* parent = nullptr);
  ~TForm_UpdateZurare() override;

  QLabel* Image_UpdateZurare = nullptr;
  QProgressBar* ProgressBar_UpdateZurare = nullptr;
  QLabel* bsSkinStdLabel1 = nullptr;
  QPushButton* bsSkinButton1 = nullptr;  // "Finish"
  QPushButton* bsSkinButton2 = nullptr;  // "Cancel"
  SkinData bsSkinData1;

  bool succeeded() const { return success_; }

 signals:
  // Emitted from the download thread; delivered queued on the window's.
  void progressPosted(int percent);
  void downloadFinished(zanvo::updater::UpdateResult result);

 public slots:
  void bsSkinButton1Click();
  void bsSkinButton2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape counts as Cancel

 private slots:
  void onProgress(int percent);
  void onFinished(const zanvo::updater::UpdateResult& result);

 private:
  void FormShow();
  void ShowNoFile();

  CHallDownloader downloader_;
  bool success_ = false;
  bool started_ = false;
};

}  // namespace zanvo::updater
