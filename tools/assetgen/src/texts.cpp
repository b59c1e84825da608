// Sounds, local pages, help files and skin files.
#include <QString>
#include <cmath>
#include <map>

#include "assetgen.h"
#include "zanvo/skin/skin_format.h"

namespace zanvo::assetgen {
namespace {

// Every sound uses this sample rate; synth sizes its buffers with it, and Sound passes it to
// EncodeWav, so both stay in step.
constexpr int kRate = 22050;

struct Note {
  // freq is in hertz; start and length are in seconds from the start of the sound; amp scales the
  // note linearly.
  double freq, start, length, amp;
};

// Bell-like tones: a sine with a fading octave, quick attack, exponential
// decay. Short and soft, as hall notifications should be.
std::vector<float> synth(const std::vector<Note>& notes, double total, double brightness) {
  // The buffer holds total seconds truncated to whole samples, e.g. 0.55 × 22050 = 12127.5 gives
  // 12127. Overlapping notes are added together, and nothing here clamps the sum.
  std::vector<float> out(static_cast<size_t>(total * kRate), 0.0f);
  for (const Note& n : notes) {
    const size_t begin = static_cast<size_t>(n.start * kRate);
    const size_t len = static_cast<size_t>(n.length * kRate);
    // Samples that would fall past the buffer are dropped, so a note reaching beyond total is cut
    // short.
    for (size_t i = 0; i < len && begin + i < out.size(); ++i) {
      const double t = double(i) / kRate;
      // The envelope rises linearly over 5 ms, then decays as exp(-5t / length), so it falls to
      // about 0.7 % at the note's nominal end; a 0.25 s note decays at 20 per second.
      const double env = std::min(1.0, t / 0.005) * std::exp(-t * 5.0 / n.length);
      // The fundamental comes first. Next is the octave (4π f), which fades at rate 12, then a
      // third harmonic (6π f) at a quarter of the weight, which fades at rate 20. brightness
      // scales both overtones, so 0 leaves a pure sine.
      const double v = std::sin(2 * M_PI * n.freq * t) + brightness * std::exp(-t * 12) * std::sin(4 * M_PI * n.freq * t) +
                       0.25 * brightness * std::sin(6 * M_PI * n.freq * t) * std::exp(-t * 20);
      out[begin + i] += static_cast<float>(n.amp * env * v);
    }
  }
  // Fade the last 10 ms so that no click ends the sound.
  const size_t fade = kRate / 100;
  // fade is 220 samples: the last sample is multiplied by 0 and the one 219 from the end by
  // 219/220. The size check covers buffers shorter than the fade.
  for (size_t i = 0; i < fade && i < out.size(); ++i) out[out.size() - 1 - i] *= float(i) / fade;
  return out;
}

// Escapes the five characters that are special in HTML, so a game name can go into a page's title
// and heading. Every other byte, multi-byte UTF-8 included, is copied unchanged.
std::string htmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Backslash and braces get a backslash in front. A newline becomes a paragraph break. Any other
// control byte or byte of 0x80 and above becomes a hex escape, e.g. 0xE9 gives \'e9, so a
// multi-byte character becomes one escape per byte. Reading each byte as unsigned char keeps the
// high bytes positive for these comparisons.
std::string rtfEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\par\n";
    } else if (c < 0x20 || c >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\'%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Centres a translucent box holding the heading and a ring that the keyframes named r turn once a
// second.
const char* kPageStyle =
    "body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
    "background:linear-gradient(#8cc3ff,#deebff);font-family:'DejaVu Sans',Arial,sans-serif;color:#1c3e70}"
    ".box{text-align:center;padding:28px 40px;border-radius:14px;background:rgba(255,255,255,.72);"
    "box-shadow:0 4px 18px rgba(28,62,112,.25)}"
    "h1{margin:0 0 6px;font-size:26px;letter-spacing:1px}"
    "p{margin:6px 0 0;font-size:13px}"
    ".spin{width:34px;height:34px;margin:14px auto 4px;border-radius:50%;border:4px solid #bde0fb;"
    "border-top-color:#317dd6;animation:r 1s linear infinite}"
    "@keyframes r{to{transform:rotate(360deg)}}";

// The arguments are inserted unescaped; GameLoadingPage escapes the game name first, and
// HallLoadingPage passes fixed text.
std::string page(const std::string& title, const std::string& heading, const std::string& line) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title>\n<style>" + kPageStyle +
         "</style></head>\n<body><div class=\"box\"><h1>" + heading + "</h1><div class=\"spin\"></div><p>" + line +
         "</p></div></body></html>\n";
}

std::string rtf(const std::string& title, const std::vector<std::pair<std::string, std::string>>& sections) {
  // The colour table starts with an empty entry 0, so \cf1 (headings) and \cf2 (bodies) pick its
  // two listed colours. \fs counts half-points, so the title at 26 is 13 pt and the text at 20 is
  // 10 pt.
  std::string out =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red28\\green62\\blue112;\\red16\\green35\\blue63;}\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20\n";
  out += "{\\cf1\\b\\fs26 " + rtfEscape(title) + "\\b0\\fs20}\\par\n\\par\n";
  // Each section becomes a bold heading line, its body, and a blank line.
  for (const auto& [head, body] : sections) {
    out += "{\\cf1\\b " + rtfEscape(head) + "\\b0}\\par\n";
    out += "{\\cf2 " + rtfEscape(body) + "}\\par\n\\par\n";
  }
  out += "}\n";
  return out;
}

// Case-insensitive substring test; GameHelp uses it to choose the chess rules.
bool isChess(const std::string& game) {
  std::string g;
  for (char c : game) g.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return g.find("chess") != std::string::npos;
}

// Passes the length explicitly, so the copy keeps every byte, including any zero byte.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// One skin: a few base colours; the file spells out every key so that it
// documents itself.
struct Theme {
  // The name is both the key SkinIni matches on and the text SkinNames returns.
  const char* name;
  const char* window;
  const char* text;
  const char* base;
  const char* accent;
  const char* buttonTop;
  const char* buttonBottom;
  const char* border;
  const char* tabInactive;
  const char* frame;
  const char* frameInactive;
  const char* select;
  const char* link;
  // Becomes ButtonRadius; the frame radius is written as twice this value.
  int radius;
};

// Order matters: SkinNames lists the themes in this order, and FrameSkinIni takes entry 4.
const Theme kThemes[] = {
    {"ExOS", "#3a3f47", "#e8ecf2", "#2b2f35", "#4fa3ff", "#5a616c", "#40464e", "#1f2329", "#30353c", "#2d3540",
     "#4a525e", "#35506f", "#8cc3ff", 4},
    {"WinXPBlue", "#ece9d8", "#000000", "#ffffff", "#316ac5", "#ffffff", "#d6dff5", "#003c74", "#dcdac8", "#0a5fd8",
     "#7a96df", "#c1d2ee", "#0046d5", 3},
    {"WinXPGreen", "#ece9d8", "#1c2410", "#ffffff", "#738a3c", "#fdfdf8", "#dde3c8", "#576b3a", "#d6d8c0", "#8ba169",
     "#b8c4a0", "#dfe6c8", "#4a6a1a", 3},
    {"WinXPSteel", "#e0dfe3", "#14141e", "#ffffff", "#7e7d9c", "#ffffff", "#d4d3de", "#707090", "#cfced8", "#a8a7c2",
     "#c8c7d6", "#d8d7e6", "#4a4a8a", 3},
    {"Wistler", "#dfe9f7", "#10233f", "#ffffff", "#317dd6", "#f4f8fe", "#c6daf3", "#7993b7", "#c9dbf2", "#8cc3ff",
     "#b9cde6", "#bde0fb", "#1a5fc8", 3},
    {"Modern", "#f4f6f8", "#1d2730", "#ffffff", "#1a9e8f", "#ffffff", "#ffffff", "#c9d1d9", "#e6eaee", "#1a9e8f",
     "#9fb8b4", "#cdeee9", "#137d71", 4},
};

std::string mix(const char* a, const char* b, double t) {
  // Both colours are dereferenced unchecked, so each input must parse.
  auto ca = *skin::ParseColor(a), cb = *skin::ParseColor(b);
  // Blends each channel linearly and rounds to the nearest value: t = 0 gives a, t = 1 gives b,
  // and halfway between 0 and 255 gives 127.5, which rounds to 128.
  auto m = [t](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return skin::FormatColor({m(ca.r, cb.r), m(ca.g, cb.g), m(ca.b, cb.b)});
}

std::string skinText(const Theme& t, const std::string& title, bool frameOnly) {
  // A theme counts as dark when its window colour's red channel is below 128; ExOS's window has
  // red 0x3a = 58, so it is dark.
  const bool dark = skin::ParseColor(t.window)->r < 128;
  std::string s = "; Zanvo skin file (format: docs/skins.md)\n[Skin]\nName=" + title + "\nVersion=1\n\n[Colors]\n";
  // Appends one "key=value" line to s.
  auto kv = [&s](const char* k, const std::string& v) { s += std::string(k) + "=" + v + "\n"; };
  // With frameOnly set, only the frame and caption colours, the Default and Caption fonts, and the
  // caption and frame metrics are written.
  if (!frameOnly) {
    kv("Window", t.window);
    kv("WindowText", t.text);
    kv("Base", t.base);
    kv("AlternateBase", mix(t.base, t.window, 0.5));
    kv("Text", t.text);
    kv("Button", mix(t.buttonTop, t.buttonBottom, 0.5));
    kv("ButtonText", t.text);
    kv("BrightText", "#ffffff");
    kv("Highlight", t.accent);
    kv("HighlightedText", "#ffffff");
    // Dark themes get a Light only a quarter of the way to white, where light themes use pure
    // white.
    kv("Light", dark ? mix(t.window, "#ffffff", 0.25) : "#ffffff");
    kv("Midlight", mix(t.window, "#ffffff", 0.5));
    kv("Mid", mix(t.window, t.border, 0.4));
    kv("Dark", mix(t.window, t.border, 0.7));
    kv("Shadow", t.border);
    kv("ToolTipBase", dark ? "#4a525e" : "#ffffe1");
    kv("ToolTipText", dark ? "#ffffff" : "#000000");
    kv("Link", t.link);
    kv("LinkVisited", mix(t.link, "#8030a0", 0.5));
    kv("PlaceholderText", mix(t.text, t.base, 0.55));
    kv("DisabledText", mix(t.text, t.window, 0.6));
    kv("Panel", t.window);
    kv("ButtonTop", t.buttonTop);
    kv("ButtonBottom", t.buttonBottom);
    kv("ButtonBorder", t.border);
    kv("ButtonHoverTop", mix(t.buttonTop, "#ffffff", 0.5));
    kv("ButtonHoverBottom", mix(t.buttonBottom, t.select, 0.6));
    kv("ButtonPressed", mix(t.buttonBottom, t.accent, 0.25));
    kv("EditBorder", mix(t.border, t.window, 0.35));
    kv("FocusBorder", t.accent);
    kv("TabActive", t.base);
    kv("TabInactive", t.tabInactive);
    kv("TabText", t.text);
    kv("TabBorder", t.border);
    kv("HeaderTop", mix(t.buttonTop, t.base, 0.5));
    kv("HeaderBottom", t.buttonBottom);
    kv("HeaderText", t.text);
    kv("ScrollTrack", mix(t.window, t.base, 0.4));
    kv("ScrollHandle", mix(t.window, t.accent, 0.35));
    kv("ScrollHandleHover", mix(t.window, t.accent, 0.6));
    kv("ProgressTrack", t.base);
    kv("ProgressChunk", t.accent);
    kv("MenuBackground", t.base);
    kv("MenuText", t.text);
    kv("MenuSelected", t.select);
    kv("MenuSelectedText", dark ? "#ffffff" : t.text);
  }
  kv("FrameActive", t.frame);
  kv("FrameInactive", t.frameInactive);
  kv("FrameBorder", t.border);
  kv("CaptionText", "#ffffff");
  // Inactive caption text is white pulled 30 % toward the inactive frame colour.
  kv("CaptionInactiveText", mix("#ffffff", t.frameInactive, 0.3));
  s += "\n[Fonts]\nDefault=DejaVu Sans, 8\nCaption=DejaVu Sans, 9, bold\n";
  if (!frameOnly) s += "Button=DejaVu Sans, 8\nMenu=DejaVu Sans, 8\nEdit=DejaVu Sans, 8\nHeader=DejaVu Sans, 8, bold\nLink=DejaVu Sans, 8, underline\n";
  s += "\n[Metrics]\n";
  if (!frameOnly)
    s += "ButtonRadius=" + std::to_string(t.radius) +
         "\nButtonHeight=23\nBorderWidth=1\nEditPadding=2\nTabHeight=22\nTabPadding=10\nScrollBarWidth=16\n";
  // The frame radius is twice the button radius, e.g. 3 gives 6.
  s += "CaptionHeight=26\nFrameBorder=4\nFrameRadius=" + std::to_string(t.radius * 2) + "\n";
  return s;
}

}  // namespace

QByteArray Sound(const std::string& name) {
  std::vector<float> s;
  // Any name not matched below, "2" included, falls to the last branch and gets sound set 2.
  if (name == "HandUp") {  // an opponent is ready: two rising bell notes
    // The second note starts at 0.12 s and ends at 0.52 s, which fits inside the 0.55 s total; it
    // overlaps the first note's tail.
    s = synth({{987.8, 0.0, 0.25, 0.35}, {1318.5, 0.12, 0.4, 0.35}}, 0.55, 0.5);
  } else if (name == "PKBegin") {  // a tournament round starts: a short fanfare
    // The last two notes start together, forming a chord whose amplitudes add up to 0.5.
    s = synth({{523.3, 0.0, 0.22, 0.3}, {659.3, 0.12, 0.22, 0.3}, {784.0, 0.24, 0.22, 0.3}, {1046.5, 0.36, 0.6, 0.35},
               {784.0, 0.36, 0.6, 0.15}},
              1.0, 0.8);
  } else if (name == "move") {  // chess: a piece set down, one short low knock
    s = synth({{220.0, 0.0, 0.09, 0.45}}, 0.14, 0.2);
  } else if (name == "capture") {  // chess: a capture, two quick knocks
    s = synth({{196.0, 0.0, 0.08, 0.45}, {261.6, 0.07, 0.1, 0.4}}, 0.2, 0.4);
  } else if (name == "check") {  // chess: check, a bright warning pair
    s = synth({{1174.7, 0.0, 0.12, 0.3}, {1174.7, 0.14, 0.16, 0.3}}, 0.32, 0.9);
  } else if (name == "start") {  // chess: the game begins, a rising third
    s = synth({{523.3, 0.0, 0.2, 0.3}, {659.3, 0.12, 0.35, 0.3}}, 0.5, 0.5);
  } else if (name == "end") {  // chess: the game is over, a falling close
    s = synth({{784.0, 0.0, 0.25, 0.3}, {587.3, 0.15, 0.3, 0.3}, {392.0, 0.3, 0.5, 0.3}}, 0.85, 0.4);
  } else if (name == "lowtime") {  // chess: little time left, a soft tick
    s = synth({{1568.0, 0.0, 0.05, 0.25}}, 0.08, 1.0);
  } else if (name == "1") {  // message, sound set 1: a soft two-note chime
    s = synth({{784.0, 0.0, 0.3, 0.35}, {1046.5, 0.14, 0.45, 0.3}}, 0.62, 0.3);
  } else {  // message, sound set 2: three quick marimba-like notes
    s = synth({{659.3, 0.0, 0.14, 0.4}, {880.0, 0.09, 0.14, 0.4}, {1318.5, 0.18, 0.3, 0.35}}, 0.5, 1.0);
  }
  return EncodeWav(s, kRate);
}

QByteArray HallLoadingPage() {
  return bytes(page("Zanvo", "Zanvo", "Loading, please wait..."));
}

QByteArray GameLoadingPage(const std::string& game) {
  // The name is escaped once and used for both the page title and the heading.
  const std::string g = htmlEscape(game);
  return bytes(page(g, g, "Entering the game room, please wait..."));
}

QByteArray RoomHelp(const std::string& game) {
  // The game name goes in unescaped; rtf escapes the title itself.
  return bytes(rtf(game + " room",
                   {{"Taking a seat",
                     "The room has 80 numbered tables. Click a free chair to sit down. Click a chair at a table where a "
                     "game runs to watch it. Right-click a player to see his rating and record."},
                    {"Starting a game",
                     "When you sit at a table with another player, the hall asks whether to invite him. Press "
                     "\"Play Now\" to declare that you are ready; the game starts when every player at the table is "
                     "ready."},
                    {"Chat and friends",
                     "Type in the line below the chat and press Enter to talk. The face button inserts a picture "
                     "face. Under \"My Friends\" double-click an online friend to talk privately."},
                    {"Leaving", "\"Leave Room\" takes you back to the game list."}}));
}

QByteArray GameHelp(const std::string& game) {
  // Chess names get the full rules text; every other game gets two generic sections.
  if (isChess(game)) {
    return bytes(rtf(game,
                     {{"The game",
                       "White moves first; the players move in turn. Win by checkmating the opponent's king: attack "
                       "it so that it cannot escape."},
                      {"Moves",
                       "The king moves one square in any direction, the queen any distance in any direction, the "
                       "rook along ranks and files, the bishop along diagonals and the knight in an L shape, jumping "
                       "over pieces. A pawn moves one square forward (two from its first square) and captures one "
                       "square diagonally forward."},
                      {"Special moves",
                       "Castling moves the king two squares toward a rook, which jumps to the square the king "
                       "crossed. A pawn that reaches the last rank is promoted. A pawn that has just moved two "
                       "squares can be captured en passant."},
                      {"During the game",
                       "\"Setup\" opens the game options. \"Quit Game\" ends the game (it counts as a loss). "
                       "Keep an eye on your clock."}}));
  }
  return bytes(rtf(game, {{"The game", "Play by the rules shown in the game window. The hall keeps your rating and "
                                       "record of wins, losses and draws."},
                          {"During the game", "\"Setup\" opens the game options; \"Quit Game\" ends the game."}}));
}

std::vector<std::string> SkinNames() {
  std::vector<std::string> out;
  for (const Theme& t : kThemes) out.push_back(t.name);
  return out;
}

QByteArray SkinIni(const std::string& name) {
  for (const Theme& t : kThemes)
    if (name == t.name) return bytes(skinText(t, t.name, false));
  return {};
}

// Uses the Wistler theme (entry 4) with frameOnly set, under its own title.
QByteArray FrameSkinIni() { return bytes(skinText(kThemes[4], "Wistler Frame", true)); }

}  // namespace zanvo::assetgen
