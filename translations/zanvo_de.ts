<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>Chess</name>
        <message>
            <source>Chess</source>
            <translation>Schach</translation>
        </message>
        <message>
            <source>The chess module could not be loaded:
%1</source>
            <translation>Das Schachmodul konnte nicht geladen werden:
%1</translation>
        </message>
    </context>
    <context>
        <name>UpdateStatus</name>
        <message>
            <source>Download cancelled.</source>
            <translation>Download abgebrochen.</translation>
        </message>
        <message>
            <source>No new version is published.</source>
            <translation>Es ist keine neue Version veröffentlicht.</translation>
        </message>
        <message>
            <source>Cannot reach the update site.</source>
            <translation>Die Update-Seite ist nicht erreichbar.</translation>
        </message>
        <message>
            <source>Download failed (HTTP %1).</source>
            <translation>Download fehlgeschlagen (HTTP %1).</translation>
        </message>
        <message>
            <source>Download incomplete; the hall is unchanged.</source>
            <translation>Download unvollständig; die Halle bleibt unverändert.</translation>
        </message>
        <message>
            <source>Not a program for this computer; the hall is unchanged.</source>
            <translation>Kein Programm für diesen Computer; die Halle bleibt unverändert.</translation>
        </message>
        <message>
            <source>The published version is not newer; the hall is unchanged.</source>
            <translation>Die veröffentlichte Version ist nicht neuer; die Halle bleibt unverändert.</translation>
        </message>
        <message>
            <source>The new version is not signed; the hall is unchanged.</source>
            <translation>Die neue Version ist nicht signiert; die Halle bleibt unverändert.</translation>
        </message>
        <message>
            <source>The new version's signature is wrong; the hall is unchanged.</source>
            <translation>Die Signatur der neuen Version ist falsch; die Halle bleibt unverändert.</translation>
        </message>
        <message>
            <source>Cannot write the new hall.</source>
            <translation>Die neue Halle kann nicht geschrieben werden.</translation>
        </message>
        <message>
            <source>Cannot replace the updater itself.</source>
            <translation>Das Update-Programm kann sich nicht selbst ersetzen.</translation>
        </message>
        <message>
            <source>Update failed.</source>
            <translation>Update fehlgeschlagen.</translation>
        </message>
    </context>
    <context>
        <name>Zanvo1</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
    </context>
    <context>
        <name>zanvo::chessfe::BoardWidget</name>
        <message>
            <source>white pawn</source>
            <translation>weißer Bauer</translation>
        </message>
        <message>
            <source>black pawn</source>
            <translation>schwarzer Bauer</translation>
        </message>
        <message>
            <source>white knight</source>
            <translation>weißer Springer</translation>
        </message>
        <message>
            <source>black knight</source>
            <translation>schwarzer Springer</translation>
        </message>
        <message>
            <source>white bishop</source>
            <translation>weißer Läufer</translation>
        </message>
        <message>
            <source>black bishop</source>
            <translation>schwarzer Läufer</translation>
        </message>
        <message>
            <source>white rook</source>
            <translation>weißer Turm</translation>
        </message>
        <message>
            <source>black rook</source>
            <translation>schwarzer Turm</translation>
        </message>
        <message>
            <source>white queen</source>
            <translation>weiße Dame</translation>
        </message>
        <message>
            <source>black queen</source>
            <translation>schwarze Dame</translation>
        </message>
        <message>
            <source>white king</source>
            <translation>weißer König</translation>
        </message>
        <message>
            <source>black king</source>
            <translation>schwarzer König</translation>
        </message>
        <message>
            <source>%1, %2</source>
            <extracomment>A square of the board and the piece on it, as in "e2, white pawn".</extracomment>
            <translation>%1, %2</translation>
        </message>
    </context>
    <context>
        <name>zanvo::chessfe::ChessWindow</name>
        <message>
            <source>Chess</source>
            <translation>Schach</translation>
        </message>
        <message>
            <source>Moves</source>
            <translation>Züge</translation>
        </message>
        <message>
            <source>Offer draw</source>
            <translation>Remis anbieten</translation>
        </message>
        <message>
            <source>Take back</source>
            <translation>Zurücknehmen</translation>
        </message>
        <message>
            <source>Resign</source>
            <translation>Aufgeben</translation>
        </message>
        <message>
            <source>New game</source>
            <translation>Neues Spiel</translation>
        </message>
        <message>
            <source>Quit game</source>
            <translation>Spiel beenden</translation>
        </message>
        <message>
            <source>Flip board</source>
            <translation>Brett drehen</translation>
        </message>
        <message>
            <source>Save game</source>
            <translation>Partie speichern</translation>
        </message>
        <message>
            <source>Load game</source>
            <translation>Partie laden</translation>
        </message>
        <message>
            <source>Copy PGN</source>
            <translation>PGN kopieren</translation>
        </message>
        <message>
            <source>Copy FEN</source>
            <translation>FEN kopieren</translation>
        </message>
        <message>
            <source>First position</source>
            <translation>Anfangsstellung</translation>
        </message>
        <message>
            <source>Previous move</source>
            <translation>Vorheriger Zug</translation>
        </message>
        <message>
            <source>Next move</source>
            <translation>Nächster Zug</translation>
        </message>
        <message>
            <source>Last position</source>
            <translation>Letzte Stellung</translation>
        </message>
        <message>
            <source>Hint</source>
            <translation>Tipp</translation>
        </message>
        <message>
            <source>Beginner</source>
            <translation>Anfänger</translation>
        </message>
        <message>
            <source>Casual</source>
            <translation>Gelegenheitsspieler</translation>
        </message>
        <message>
            <source>Club player</source>
            <translation>Vereinsspieler</translation>
        </message>
        <message>
            <source>Advanced</source>
            <translation>Fortgeschritten</translation>
        </message>
        <message>
            <source>Full strength</source>
            <translation>Volle Stärke</translation>
        </message>
        <message>
            <source>White</source>
            <translation>Weiß</translation>
        </message>
        <message>
            <source>Black</source>
            <translation>Schwarz</translation>
        </message>
        <message>
            <source>Random</source>
            <translation>Zufällig</translation>
        </message>
        <message>
            <source>&amp;Level:</source>
            <translation>&amp;Stufe:</translation>
        </message>
        <message>
            <source>&amp;Play as:</source>
            <translation>Spielen &amp;als:</translation>
        </message>
        <message>
            <source>Computer strength</source>
            <translation>Spielstärke des Computers</translation>
        </message>
        <message>
            <source>Your colour</source>
            <translation>Ihre Farbe</translation>
        </message>
        <message>
            <source>Chess board</source>
            <translation>Schachbrett</translation>
        </message>
        <message>
            <source>Waiting for the game to start.</source>
            <translation>Warten auf den Beginn des Spiels.</translation>
        </message>
        <message>
            <source>Your time is up.</source>
            <translation>Ihre Zeit ist abgelaufen.</translation>
        </message>
        <message>
            <source>You left the game.</source>
            <translation>Sie haben das Spiel verlassen.</translation>
        </message>
        <message>
            <source>Your opponent left the table.</source>
            <translation>Ihr Gegner hat den Tisch verlassen.</translation>
        </message>
        <message>
            <source>The game begins: you play white.</source>
            <translation>Das Spiel beginnt: Sie spielen Weiß.</translation>
        </message>
        <message>
            <source>The game begins: you play black.</source>
            <translation>Das Spiel beginnt: Sie spielen Schwarz.</translation>
        </message>
        <message>
            <source>Watching the game.</source>
            <translation>Sie sehen dem Spiel zu.</translation>
        </message>
        <message>
            <source>The game was called off.</source>
            <translation>Das Spiel wurde abgesagt.</translation>
        </message>
        <message>
            <source>You</source>
            <translation>Sie</translation>
        </message>
        <message>
            <source>Computer</source>
            <translation>Computer</translation>
        </message>
        <message>
            <source>Practice game: you play white.</source>
            <translation>Übungspartie: Sie spielen Weiß.</translation>
        </message>
        <message>
            <source>Practice game: you play black.</source>
            <translation>Übungspartie: Sie spielen Schwarz.</translation>
        </message>
        <message>
            <source>the engine did not start</source>
            <translation>die Schach-Engine ist nicht gestartet</translation>
        </message>
        <message>
            <source>No computer opponent: %1</source>
            <translation>Kein Computergegner: %1</translation>
        </message>
        <message>
            <source>The new level counts from the next game on.</source>
            <translation>Die neue Stufe gilt ab dem nächsten Spiel.</translation>
        </message>
        <message>
            <source>The new colour counts from the next game on.</source>
            <translation>Die neue Farbe gilt ab dem nächsten Spiel.</translation>
        </message>
        <message>
            <source>%1 %2 wins.</source>
            <translation>%1 %2 gewinnt.</translation>
        </message>
        <message>
            <source>%1 %2</source>
            <translation>%1 %2</translation>
        </message>
        <message>
            <source>You win.</source>
            <translation>Sie gewinnen.</translation>
        </message>
        <message>
            <source>You lose.</source>
            <translation>Sie verlieren.</translation>
        </message>
        <message>
            <source>That is not your piece.</source>
            <translation>Das ist nicht Ihre Figur.</translation>
        </message>
        <message>
            <source>The king cannot step onto an attacked square.</source>
            <translation>Der König darf kein angegriffenes Feld betreten.</translation>
        </message>
        <message>
            <source>That move is not allowed.</source>
            <translation>Dieser Zug ist nicht erlaubt.</translation>
        </message>
        <message>
            <source>That move leaves your king in check.</source>
            <translation>Nach diesem Zug stünde Ihr König im Schach.</translation>
        </message>
        <message>
            <source>The same position came up three times: the game is drawn.</source>
            <translation>Dieselbe Stellung kam dreimal vor: die Partie ist remis.</translation>
        </message>
        <message>
            <source>Fifty moves without a capture or a pawn move: the game is drawn.</source>
            <translation>Fünfzig Züge ohne Schlagen oder Bauernzug: die Partie ist remis.</translation>
        </message>
        <message>
            <source>Neither side has the material to mate: the game is drawn.</source>
            <translation>Keine Seite hat genug Material zum Mattsetzen: die Partie ist remis.</translation>
        </message>
        <message>
            <source>A move of your opponent could not be played and was ignored.</source>
            <translation>Ein Zug Ihres Gegners konnte nicht ausgeführt werden und wurde übergangen.</translation>
        </message>
        <message>
            <source>The king was taken.</source>
            <translation>Der König wurde geschlagen.</translation>
        </message>
        <message>
            <source>Checkmate.</source>
            <translation>Schachmatt.</translation>
        </message>
        <message>
            <source>Stalemate: the game is drawn.</source>
            <translation>Patt: die Partie ist remis.</translation>
        </message>
        <message>
            <source>Check!</source>
            <translation>Schach!</translation>
        </message>
        <message>
            <source>Check.</source>
            <translation>Schach.</translation>
        </message>
        <message>
            <source>The computer is thinking...</source>
            <translation>Der Computer denkt nach...</translation>
        </message>
        <message>
            <source>The position has been repeated: the game is drawn.</source>
            <translation>Die Stellung hat sich wiederholt: die Partie ist remis.</translation>
        </message>
        <message>
            <source>The computer made a move the rules do not allow; the game is stopped.</source>
            <translation>Der Computer hat einen regelwidrigen Zug gemacht; die Partie wird angehalten.</translation>
        </message>
        <message>
            <source>No hint: the engine did not start.</source>
            <translation>Kein Tipp: die Schach-Engine ist nicht gestartet.</translation>
        </message>
        <message>
            <source>Looking for a good move...</source>
            <translation>Suche nach einem guten Zug...</translation>
        </message>
        <message>
            <source>No hint for this position.</source>
            <translation>Kein Tipp für diese Stellung.</translation>
        </message>
        <message>
            <source>Hint: %1-%2</source>
            <translation>Tipp: %1-%2</translation>
        </message>
        <message>
            <source>Your opponent asks to take back the last move. Allow it?</source>
            <translation>Ihr Gegner möchte den letzten Zug zurücknehmen. Erlauben?</translation>
        </message>
        <message>
            <source>Your opponent asks to take back the last two moves. Allow it?</source>
            <translation>Ihr Gegner möchte die letzten zwei Züge zurücknehmen. Erlauben?</translation>
        </message>
        <message>
            <source>Moves taken back.</source>
            <translation>Züge zurückgenommen.</translation>
        </message>
        <message>
            <source>Your opponent agreed: moves taken back.</source>
            <translation>Ihr Gegner ist einverstanden: Züge zurückgenommen.</translation>
        </message>
        <message>
            <source>Your opponent refused the take-back.</source>
            <translation>Ihr Gegner hat die Zugrücknahme abgelehnt.</translation>
        </message>
        <message>
            <source>Your opponent offers a draw. Accept?</source>
            <translation>Ihr Gegner bietet Remis an. Annehmen?</translation>
        </message>
        <message>
            <source>Draw agreed.</source>
            <translation>Remis vereinbart.</translation>
        </message>
        <message>
            <source>Your opponent declined the draw.</source>
            <translation>Ihr Gegner hat das Remis abgelehnt.</translation>
        </message>
        <message>
            <source>Your opponent resigned.</source>
            <translation>Ihr Gegner hat aufgegeben.</translation>
        </message>
        <message>
            <source>Your opponent's time is up.</source>
            <translation>Die Zeit Ihres Gegners ist abgelaufen.</translation>
        </message>
        <message>
            <source>A new game begins.</source>
            <translation>Ein neues Spiel beginnt.</translation>
        </message>
        <message>
            <source>Resigned.</source>
            <translation>Aufgegeben.</translation>
        </message>
        <message>
            <source>Time is up.</source>
            <translation>Die Zeit ist abgelaufen.</translation>
        </message>
        <message numerus="yes">
            <source>%n min</source>
            <translation>
                <numerusform>%n Min.</numerusform>
                <numerusform>%n Min.</numerusform>
            </translation>
        </message>
        <message>
            <source>%1 min + %2 s</source>
            <translation>%1 Min. + %2 s</translation>
        </message>
        <message>
            <source>A game is being played.</source>
            <translation>Es wird gerade gespielt.</translation>
        </message>
        <message>
            <source>Not a game this board can load: %1</source>
            <translation>Keine Partie, die dieses Brett laden kann: %1</translation>
        </message>
        <message>
            <source>Move %1 (%2) cannot be played.</source>
            <translation>Zug %1 (%2) kann nicht ausgeführt werden.</translation>
        </message>
        <message>
            <source>Game loaded for study: %1 - %2, %3.</source>
            <translation>Partie zum Studium geladen: %1 - %2, %3.</translation>
        </message>
        <message>
            <source>Chess games (*.pgn)</source>
            <translation>Schachpartien (*.pgn)</translation>
        </message>
        <message>
            <source>The game could not be saved: %1</source>
            <translation>Die Partie konnte nicht gespeichert werden: %1</translation>
        </message>
        <message>
            <source>Game saved.</source>
            <translation>Partie gespeichert.</translation>
        </message>
        <message>
            <source>Copied to the clipboard.</source>
            <translation>In die Zwischenablage kopiert.</translation>
        </message>
        <message>
            <source>Clock of %1</source>
            <translation>Uhr von %1</translation>
        </message>
        <message>
            <source>Your last move and the computer's reply were taken back.</source>
            <translation>Ihr letzter Zug und die Antwort des Computers wurden zurückgenommen.</translation>
        </message>
        <message>
            <source>Take-back requested.</source>
            <translation>Zugrücknahme erbeten.</translation>
        </message>
        <message>
            <source>Draw offered.</source>
            <translation>Remis angeboten.</translation>
        </message>
        <message>
            <source>Do you really want to resign this game?</source>
            <translation>Wollen Sie diese Partie wirklich aufgeben?</translation>
        </message>
        <message>
            <source>You resigned.</source>
            <translation>Sie haben aufgegeben.</translation>
        </message>
        <message>
            <source>An opponent is at the table.</source>
            <translation>Ein Gegner sitzt am Tisch.</translation>
        </message>
    </context>
    <context>
        <name>zanvo::ui::TForm_DodiZadira</name>
        <message>
            <source>Games</source>
            <translation>Spiele</translation>
        </message>
        <message>
            <source>Enter game room</source>
            <translation>Spielraum betreten</translation>
        </message>
        <message>
            <source>Premium account</source>
            <translation>Premium-Konto</translation>
        </message>
        <message>
            <source>Player rank</source>
            <translation>Spielerrangliste</translation>
        </message>
        <message>
            <source>How to play</source>
            <translation>Spielanleitung</translation>
        </message>
        <message>
            <source>Install new version</source>
            <translation>Neue Version installieren</translation>
        </message>
        <message>
            <source>Play now</source>
            <translation>Jetzt spielen</translation>
        </message>
        <message>
            <source>Install the game?</source>
            <translation>Das Spiel installieren?</translation>
        </message>
        <message>
            <source>Failed to download the package, please retry later.</source>
            <translation>Das Paket konnte nicht heruntergeladen werden, bitte versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>please retry later.</source>
            <translation>bitte versuchen Sie es später erneut.</translation>
        </message>
    </context>
    <context>
        <name>zanvo::ui::TForm_DownGame</name>
        <message>
            <source>Installing</source>
            <translation>Installation</translation>
        </message>
        <message>
            <source>Download progress</source>
            <translation>Download-Fortschritt</translation>
        </message>
        <message>
            <source>0%</source>
            <translation>0%</translation>
        </message>
        <message>
            <source>copying files...</source>
            <translation>Dateien werden kopiert...</translation>
        </message>
        <message>
            <source>Hide</source>
            <translation>Ausblenden</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>%1%</source>
            <translation>%1%</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>The package is not signed by the vendor and was deleted, please retry later.</source>
            <translation>Das Paket ist nicht vom Hersteller signiert und wurde gelöscht, bitte versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>Failed to download the package, please retry later.</source>
            <translation>Das Paket konnte nicht heruntergeladen werden, bitte versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>please retry later.</source>
            <translation>bitte versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>The installation did not finish, please retry later.</source>
            <translation>Die Installation wurde nicht abgeschlossen, bitte versuchen Sie es später erneut.</translation>
        </message>
    </context>
    <context>
        <name>zanvo::ui::TForm_GameResult</name>
        <message>
            <source>Continue to play</source>
            <translation>Weiterspielen</translation>
        </message>
        <message>
            <source>Back to room</source>
            <translation>Zurück in den Raum</translation>
        </message>
    </context>
    <context>
        <name>zanvo::ui::TForm_Telnet</name>
        <message>
            <source>Username</source>
            <translation>Benutzername</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>Passwort</translation>
        </message>
        <message>
            <source>Save Login Info</source>
            <translation>Anmeldedaten speichern</translation>
        </message>
        <message>
            <source>Create Free Account</source>
            <translation>Kostenloses Konto erstellen</translation>
        </message>
        <message>
            <source>Login</source>
            <translation>Anmelden</translation>
        </message>
        <message>
            <source>Play as guest</source>
            <translation>Als Gast spielen</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>A new version of Zanvo is available.
Please update the zanvo package with your system's package manager.</source>
            <translation>Eine neue Version von Zanvo ist verfügbar.
Bitte aktualisieren Sie das Paket zanvo mit der Paketverwaltung Ihres Systems.</translation>
        </message>
    </context>
    <context>
        <name>zanvo::updater::TForm_UpdateZurare</name>
        <message>
            <source>Update</source>
            <translation>Update</translation>
        </message>
        <message>
            <source>Downloading new version, please wait...</source>
            <translation>Die neue Version wird heruntergeladen, bitte warten...</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>Fertig</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Download progress</source>
            <translation>Download-Fortschritt</translation>
        </message>
        <message>
            <source>no file</source>
            <translation>keine Datei</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
</TS>
