#pragma once
// What the room chat and the private talk window share: face codes in chat
// text, the face picker, the font bar, and appending styled lines with inline
// face pictures to a rich-text view.
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTextCharFormat>
#include <QVector>

class QComboBox;
class QFontComboBox;
class QLabel;
class QTextEdit;

namespace zanvo::ui {

class TMyimage;

// A 20 by 20 tool picture of the chat panels, named for the skin and tests
// and for the screen reader.
TMyimage* SmallPicture(QWidget* parent, const char* name, const QString& spoken);

// Background of the chat views and of the face grid.
inline const QColor kChatBackground(222, 235, 255);

// Face picker geometry for a picture of `width` by `height` and faces of
// `face` pixels square.
struct FaceGrid {
  int cellW = 30, cellH = 30, columns = 0, perPage = 0;
  int lastPage(int faces) const { return perPage > 0 ? (faces + perPage - 1) / perPage : 1; }
  // The face under a press at (x, y) on `page`.
  int faceAt(int x, int y, int page) const;
};
FaceGrid FaceGridFor(int width, int height, int face = 20);

// One piece of a chat text: plain text, or face n.
struct ChatPiece {
  QString text;
  int face = -1;
};
// Splits a text at the face codes "[0]".."[faces-1]"; anything else stays
// text (adjacent text pieces are kept apart as they were cut).
QList<ChatPiece> SplitFaces(QString text, int faces);

// The name style of chat lines: blue, Arial 10, no bold, italic or underline.
QTextCharFormat ChatNameFormat();
// Appends `text` at the very end of `view` in `format`.
void AppendChatRun(QTextEdit* view, const QString& text, const QTextCharFormat& format);
// Appends `text` with its face codes shown as the pictures of `faces` (the
// first `faceCount` of them), the rest in `format`.
void AppendChatFaces(QTextEdit* view, const QString& text, const QTextCharFormat& format,
                     const QVector<QPixmap>& faces, int faceCount);
// Moves the view's scroll bar to its end.
void ScrollChatToEnd(QTextEdit* view);

// The face picker: a grid of face pictures with page buttons and a close
// picture. The owner places and shows it; a pick emits facePicked.
class TFacePicker : public QFrame {
  Q_OBJECT
 public:
  // `faces` is the main window's face list (it outlives the picker).
  // `previousName` and `nextName` name the page pictures as the owner's
  // form does.
  TFacePicker(const QVector<QPixmap>& faces, const char* previousName, const char* nextName,
              QWidget* parent = nullptr);

  QLabel* Image_Face = nullptr;
  QLabel* bsSkinStdLabel_Face = nullptr;
  TMyimage* previousPage = nullptr;
  TMyimage* nextPage = nullptr;
  TMyimage* Myimage3 = nullptr;  // close
  int page = 1;

  FaceGrid grid() const;
  int lastPage() const;
  void setPage(int n);  // within 1..lastPage, shown in the label, redrawn
  void DrawPage();
  void NextPage() { setPage(page + 1); }
  void PreviousPage() { setPage(page - 1); }
  // A press at `at` inside the grid: emits facePicked for an existing face.
  void PressAt(QPoint at);

 signals:
  void facePicked(int face);
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  const QVector<QPixmap>& faces_;
};

// The font bar: bold, italic, underline and colour pictures, the size list
// and the font list. It keeps the style; nothing of it is sent.
class TFontBar : public QFrame {
  Q_OBJECT
 public:
  // `pictures` is the main window's picture set ("Bold.ico" ...); `sizeName`
  // and `fontName` name the two lists as the owner's form does.
  TFontBar(const QHash<QString, QPixmap>& pictures, const char* sizeName, const char* fontName,
           QWidget* parent = nullptr);

  TMyimage* Image_Bold = nullptr;
  TMyimage* Image_Italic = nullptr;
  TMyimage* Image_UnderLine = nullptr;
  TMyimage* Image_Color = nullptr;
  QComboBox* sizeList = nullptr;
  QFontComboBox* fontList = nullptr;
  QColor colour = Qt::black;  // the colour dialog's colour
  bool bold = false, italic = false, underline = false;
  bool colorDialogs = true;  // tests skip the modal colour dialog

  void SetButtonPictures();
  void BoldClick();
  void ItalicClick();
  void UnderLineClick();
  void ColorClick();
  // The chosen style: colour, font, size and the three flags.
  QTextCharFormat format() const;

 signals:
  void styleChanged();

 private:
  const QHash<QString, QPixmap>& pictures_;
};

}  // namespace zanvo::ui
