#pragma once
// The room chat of the room aside: the rich-text display with inline face
// pictures, the input line, the font bar, the face picker and the talk
// settings that filter lines in game view.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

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

// Face picker geometry for a picture of `width` by `height` and faces of
// `face` pixels square.
struct FaceGrid {
  int cellW = 30, cellH = 30, columns = 0, perPage = 0;
  int lastPage(int faces) const { return perPage > 0 ? (faces + perPage - 1) / perPage : 1; }
  // The face under a press at (x, y) on `page`.
  int faceAt(int x, int y, int page) const;
};
FaceGrid FaceGridFor(int width, int height, int face = 20);

// One piece of a chat line's text part: plain text, or face n.
struct ChatPiece {
  QString text;
  int face = -1;
};
// Splits a text part at the face codes "[0]".."[faces-1]"; anything else
// stays text (adjacent text pieces are kept apart as they were cut).
QList<ChatPiece> SplitFaces(QString text, int faces);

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
  QFrame* Panel_HouseTalkFont = nullptr;
  TMyimage* Image_Bold = nullptr;
  TMyimage* Image_Italic = nullptr;
  TMyimage* Image_UnderLine = nullptr;
  TMyimage* Image_Color = nullptr;
  QComboBox* bsSkinComboBox_HouseTalkSzie = nullptr;
  QFontComboBox* bsSkinFontComboBox_HouseTalk = nullptr;
  QColor ColorDialog_HouseTalk = Qt::black;  // the colour dialog's colour
  QListWidget* bsSkinCheckListBox_TalkSetup = nullptr;
  QFrame* bsSkinPanel_Face = nullptr;
  QLabel* Image_Face = nullptr;
  QLabel* bsSkinStdLabel_Face = nullptr;
  TMyimage* Myimage1 = nullptr;  // next page
  TMyimage* Myimage2 = nullptr;  // previous page
  TMyimage* Myimage3 = nullptr;  // close

  // Display style of the text part.
  bool bold = false, italic = false, underline = false;
  int facePage = 1;
  bool colorDialogs = true;  // tests skip the modal colour dialog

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
  void BoldClick();
  void ItalicClick();
  void UnderLineClick();
  void ColorClick();
  void TalkSetupClick();
  void FaceButtonClick();
  void DrawFacePage();
  void FaceMouseDown(QPoint at);
  void NextFacePage();
  void PreviousFacePage();
  void CloseFacePicker();
  // 1134: the game asks for the chat input.
  void FocusChatInput();
  FaceGrid faceGrid() const;
  int lastFacePage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void AppendText(const QString& text, bool styled);
  void AppendFace(int n);
  TForm_DodiZadira& f_;
  TPlayerList& players_;
};

}  // namespace zanvo::ui
