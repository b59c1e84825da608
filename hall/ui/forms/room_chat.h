#pragma once
// The room chat of the room aside: the rich-text display with inline face
// pictures, the input line, the font bar, the face picker and the talk
// settings that filter lines in game view.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include "chat_text.h"

class QComboBox;
class QFontComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTextEdit;

namespace zanvo::ui {

class TForm_DodiZadira;
class TMyimage;
class TPlayerList;

class TRoomChat : public QObject {
  Q_OBJECT
 public:
  TRoomChat(TForm_DodiZadira& form, TPlayerList& players, QWidget* page);

  QTextEdit* bsSkinRichEdit_HouseTalk = nullptr;
  QFrame* bsSkinPanel_RRBT = nullptr;  // the input panel
  QLineEdit* bsSkinEdit_Text = nullptr;
  TMyimage* Image_SendTalk = nullptr;
  TMyimage* Image_FaceButton = nullptr;
  TMyimage* Image_Font = nullptr;
  TMyimage* Image_TalkSetup = nullptr;
  // The font bar holds the display style of the text part.
  TFontBar* Panel_HouseTalkFont = nullptr;
  TMyimage* Image_Bold = nullptr;
  TMyimage* Image_Italic = nullptr;
  TMyimage* Image_UnderLine = nullptr;
  TMyimage* Image_Color = nullptr;
  QComboBox* bsSkinComboBox_HouseTalkSzie = nullptr;
  QFontComboBox* bsSkinFontComboBox_HouseTalk = nullptr;
  QListWidget* bsSkinCheckListBox_TalkSetup = nullptr;
  TFacePicker* bsSkinPanel_Face = nullptr;
  QLabel* Image_Face = nullptr;
  QLabel* bsSkinStdLabel_Face = nullptr;
  TMyimage* Myimage1 = nullptr;  // next page
  TMyimage* Myimage2 = nullptr;  // previous page
  TMyimage* Myimage3 = nullptr;  // close

  void AfterLogin();
  void SetButtonPictures();
  // Appends one line (received, local echo or hint).
  void AppendLine(const QString& line);
  // 1029: the model's current line, filtered by the talk settings.
  void ChatLineReceived();
  // Whether a line of `sender` shows in the current view.
  bool LineShown(const QString& sender) const;
  void SendTalk();
  void FontClick();
  void TalkSetupClick();
  void FaceButtonClick();
  void FacePicked(int face);
  void CloseFacePicker();
  // 1134: the game asks for the chat input.
  void FocusChatInput();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TForm_DodiZadira& f_;
  TPlayerList& players_;
};

}  // namespace zanvo::ui
