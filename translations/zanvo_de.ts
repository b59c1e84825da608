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
    <name>Countries</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Afghanistan</source>
        <translation>Afghanistan</translation>
    </message>
    <message>
        <source>Albania</source>
        <translation>Albanien</translation>
    </message>
    <message>
        <source>Algeria</source>
        <translation>Algerien</translation>
    </message>
    <message>
        <source>Andorra</source>
        <translation>Andorra</translation>
    </message>
    <message>
        <source>Angolan</source>
        <translation>Angola</translation>
    </message>
    <message>
        <source>Antigua_and_Barbuda</source>
        <translation>Antigua und Barbuda</translation>
    </message>
    <message>
        <source>Argentina</source>
        <translation>Argentinien</translation>
    </message>
    <message>
        <source>Armenia</source>
        <translation>Armenien</translation>
    </message>
    <message>
        <source>Australia</source>
        <translation>Australien</translation>
    </message>
    <message>
        <source>Austria</source>
        <translation>Österreich</translation>
    </message>
    <message>
        <source>Azerbaijan</source>
        <translation>Aserbaidschan</translation>
    </message>
    <message>
        <source>Bahamas</source>
        <translation>Bahamas</translation>
    </message>
    <message>
        <source>Bahrein islands</source>
        <translation>Bahrain</translation>
    </message>
    <message>
        <source>Barbados</source>
        <translation>Barbados</translation>
    </message>
    <message>
        <source>Belarus</source>
        <translation>Belarus</translation>
    </message>
    <message>
        <source>Belgium</source>
        <translation>Belgien</translation>
    </message>
    <message>
        <source>Belize</source>
        <translation>Belize</translation>
    </message>
    <message>
        <source>Benin</source>
        <translation>Benin</translation>
    </message>
    <message>
        <source>Bhutan</source>
        <translation>Bhutan</translation>
    </message>
    <message>
        <source>Bolivia</source>
        <translation>Bolivien</translation>
    </message>
    <message>
        <source>Bosnia and Herzegovina</source>
        <translation>Bosnien und Herzegowina</translation>
    </message>
    <message>
        <source>Botswana</source>
        <translation>Botsuana</translation>
    </message>
    <message>
        <source>Brazil</source>
        <translation>Brasilien</translation>
    </message>
    <message>
        <source>Brunei</source>
        <translation>Brunei</translation>
    </message>
    <message>
        <source>Bulgaria</source>
        <translation>Bulgarien</translation>
    </message>
    <message>
        <source>Burkina Faso</source>
        <translation>Burkina Faso</translation>
    </message>
    <message>
        <source>Burundi</source>
        <translation>Burundi</translation>
    </message>
    <message>
        <source>Cambria</source>
        <translation>Kambodscha</translation>
    </message>
    <message>
        <source>Cameroon</source>
        <translation>Kamerun</translation>
    </message>
    <message>
        <source>Canada</source>
        <translation>Kanada</translation>
    </message>
    <message>
        <source>Cape Verde</source>
        <translation>Kap Verde</translation>
    </message>
    <message>
        <source>Central African Republic</source>
        <translation>Zentralafrikanische Republik</translation>
    </message>
    <message>
        <source>Chad</source>
        <translation>Tschad</translation>
    </message>
    <message>
        <source>Chile</source>
        <translation>Chile</translation>
    </message>
    <message>
        <source>China</source>
        <translation>China</translation>
    </message>
    <message>
        <source>Colombia</source>
        <translation>Kolumbien</translation>
    </message>
    <message>
        <source>Comoros</source>
        <translation>Komoren</translation>
    </message>
    <message>
        <source>Congo</source>
        <translation>Kongo</translation>
    </message>
    <message>
        <source>Congo_D</source>
        <translation>Demokratische Republik Kongo</translation>
    </message>
    <message>
        <source>Corea</source>
        <translation>Südkorea</translation>
    </message>
    <message>
        <source>Costa Rica</source>
        <translation>Costa Rica</translation>
    </message>
    <message>
        <source>Cote d&apos;ivoire</source>
        <translation>Elfenbeinküste</translation>
    </message>
    <message>
        <source>Croatia</source>
        <translation>Kroatien</translation>
    </message>
    <message>
        <source>Cuba</source>
        <translation>Kuba</translation>
    </message>
    <message>
        <source>Cyprus</source>
        <translation>Zypern</translation>
    </message>
    <message>
        <source>Czechic</source>
        <translation>Tschechien</translation>
    </message>
    <message>
        <source>Denmark</source>
        <translation>Dänemark</translation>
    </message>
    <message>
        <source>Djibouti</source>
        <translation>Dschibuti</translation>
    </message>
    <message>
        <source>Dominica</source>
        <translation>Dominica</translation>
    </message>
    <message>
        <source>Dominican</source>
        <translation>Dominikanische Republik</translation>
    </message>
    <message>
        <source>East Timor</source>
        <translation>Osttimor</translation>
    </message>
    <message>
        <source>Ecuador</source>
        <translation>Ecuador</translation>
    </message>
    <message>
        <source>Egypt</source>
        <translation>Ägypten</translation>
    </message>
    <message>
        <source>El Salvador</source>
        <translation>El Salvador</translation>
    </message>
    <message>
        <source>England</source>
        <translation>England</translation>
    </message>
    <message>
        <source>Equatorial Guinea</source>
        <translation>Äquatorialguinea</translation>
    </message>
    <message>
        <source>Eritrea</source>
        <translation>Eritrea</translation>
    </message>
    <message>
        <source>Esthonia</source>
        <translation>Estland</translation>
    </message>
    <message>
        <source>Ethiopia</source>
        <translation>Äthiopien</translation>
    </message>
    <message>
        <source>Fiji</source>
        <translation>Fidschi</translation>
    </message>
    <message>
        <source>Finland</source>
        <translation>Finnland</translation>
    </message>
    <message>
        <source>France</source>
        <translation>Frankreich</translation>
    </message>
    <message>
        <source>Gabon</source>
        <translation>Gabun</translation>
    </message>
    <message>
        <source>Gambia</source>
        <translation>Gambia</translation>
    </message>
    <message>
        <source>Georgia</source>
        <translation>Georgien</translation>
    </message>
    <message>
        <source>Germany</source>
        <translation>Deutschland</translation>
    </message>
    <message>
        <source>Ghana</source>
        <translation>Ghana</translation>
    </message>
    <message>
        <source>Greece</source>
        <translation>Griechenland</translation>
    </message>
    <message>
        <source>Grenada</source>
        <translation>Grenada</translation>
    </message>
    <message>
        <source>Guatemala</source>
        <translation>Guatemala</translation>
    </message>
    <message>
        <source>Guinea</source>
        <translation>Guinea</translation>
    </message>
    <message>
        <source>Guyana</source>
        <translation>Guyana</translation>
    </message>
    <message>
        <source>Haiti</source>
        <translation>Haiti</translation>
    </message>
    <message>
        <source>Holand</source>
        <translation>Holland</translation>
    </message>
    <message>
        <source>Honduras</source>
        <translation>Honduras</translation>
    </message>
    <message>
        <source>Hungary</source>
        <translation>Ungarn</translation>
    </message>
    <message>
        <source>Iceland</source>
        <translation>Island</translation>
    </message>
    <message>
        <source>India</source>
        <translation>Indien</translation>
    </message>
    <message>
        <source>Indonesia</source>
        <translation>Indonesien</translation>
    </message>
    <message>
        <source>Iran</source>
        <translation>Iran</translation>
    </message>
    <message>
        <source>Iraq</source>
        <translation>Irak</translation>
    </message>
    <message>
        <source>Ireland</source>
        <translation>Irland</translation>
    </message>
    <message>
        <source>Israel</source>
        <translation>Israel</translation>
    </message>
    <message>
        <source>Italy</source>
        <translation>Italien</translation>
    </message>
    <message>
        <source>Jamaica</source>
        <translation>Jamaika</translation>
    </message>
    <message>
        <source>Japan</source>
        <translation>Japan</translation>
    </message>
    <message>
        <source>Jordan</source>
        <translation>Jordanien</translation>
    </message>
    <message>
        <source>Kazakstan</source>
        <translation>Kasachstan</translation>
    </message>
    <message>
        <source>Kenya</source>
        <translation>Kenia</translation>
    </message>
    <message>
        <source>Korea_N</source>
        <translation>Nordkorea</translation>
    </message>
    <message>
        <source>Koweit</source>
        <translation>Kuwait</translation>
    </message>
    <message>
        <source>Laos</source>
        <translation>Laos</translation>
    </message>
    <message>
        <source>Latvia</source>
        <translation>Lettland</translation>
    </message>
    <message>
        <source>Lebanon</source>
        <translation>Libanon</translation>
    </message>
    <message>
        <source>Lesotho</source>
        <translation>Lesotho</translation>
    </message>
    <message>
        <source>Liberia</source>
        <translation>Liberia</translation>
    </message>
    <message>
        <source>Libya</source>
        <translation>Libyen</translation>
    </message>
    <message>
        <source>Liechtenstein</source>
        <translation>Liechtenstein</translation>
    </message>
    <message>
        <source>Lithuanian</source>
        <translation>Litauen</translation>
    </message>
    <message>
        <source>Luxemburg</source>
        <translation>Luxemburg</translation>
    </message>
    <message>
        <source>Macedonia</source>
        <translation>Mazedonien</translation>
    </message>
    <message>
        <source>Madagascar</source>
        <translation>Madagaskar</translation>
    </message>
    <message>
        <source>Malawi</source>
        <translation>Malawi</translation>
    </message>
    <message>
        <source>Malaysia</source>
        <translation>Malaysia</translation>
    </message>
    <message>
        <source>Maldives</source>
        <translation>Malediven</translation>
    </message>
    <message>
        <source>Mali</source>
        <translation>Mali</translation>
    </message>
    <message>
        <source>Malta fever</source>
        <translation>Malta</translation>
    </message>
    <message>
        <source>Marshall Islands</source>
        <translation>Marshallinseln</translation>
    </message>
    <message>
        <source>Mauritania</source>
        <translation>Mauretanien</translation>
    </message>
    <message>
        <source>Mauritius</source>
        <translation>Mauritius</translation>
    </message>
    <message>
        <source>Mexico</source>
        <translation>Mexiko</translation>
    </message>
    <message>
        <source>Micronesia</source>
        <translation>Mikronesien</translation>
    </message>
    <message>
        <source>Moldova</source>
        <translation>Moldau</translation>
    </message>
    <message>
        <source>Monaco</source>
        <translation>Monaco</translation>
    </message>
    <message>
        <source>Mongolia</source>
        <translation>Mongolei</translation>
    </message>
    <message>
        <source>Morocco</source>
        <translation>Marokko</translation>
    </message>
    <message>
        <source>Mozambique</source>
        <translation>Mosambik</translation>
    </message>
    <message>
        <source>Namibia</source>
        <translation>Namibia</translation>
    </message>
    <message>
        <source>Nauru</source>
        <translation>Nauru</translation>
    </message>
    <message>
        <source>Nepal</source>
        <translation>Nepal</translation>
    </message>
    <message>
        <source>Netherlands</source>
        <translation>Niederlande</translation>
    </message>
    <message>
        <source>New Zealand</source>
        <translation>Neuseeland</translation>
    </message>
    <message>
        <source>Nicaragua</source>
        <translation>Nicaragua</translation>
    </message>
    <message>
        <source>Niger</source>
        <translation>Niger</translation>
    </message>
    <message>
        <source>Nigeria</source>
        <translation>Nigeria</translation>
    </message>
    <message>
        <source>Norway</source>
        <translation>Norwegen</translation>
    </message>
    <message>
        <source>Oman</source>
        <translation>Oman</translation>
    </message>
    <message>
        <source>Pakistan</source>
        <translation>Pakistan</translation>
    </message>
    <message>
        <source>Palau</source>
        <translation>Palau</translation>
    </message>
    <message>
        <source>Panama</source>
        <translation>Panama</translation>
    </message>
    <message>
        <source>Papua New Guinea</source>
        <translation>Papua-Neuguinea</translation>
    </message>
    <message>
        <source>Paraguay</source>
        <translation>Paraguay</translation>
    </message>
    <message>
        <source>Peru</source>
        <translation>Peru</translation>
    </message>
    <message>
        <source>Philippines</source>
        <translation>Philippinen</translation>
    </message>
    <message>
        <source>Poland</source>
        <translation>Polen</translation>
    </message>
    <message>
        <source>Portugal</source>
        <translation>Portugal</translation>
    </message>
    <message>
        <source>Qatar</source>
        <translation>Katar</translation>
    </message>
    <message>
        <source>Romania</source>
        <translation>Rumänien</translation>
    </message>
    <message>
        <source>Russia</source>
        <translation>Russland</translation>
    </message>
    <message>
        <source>Rwanda</source>
        <translation>Ruanda</translation>
    </message>
    <message>
        <source>Saint Lucia</source>
        <translation>St. Lucia</translation>
    </message>
    <message>
        <source>Samoa</source>
        <translation>Samoa</translation>
    </message>
    <message>
        <source>San Marino</source>
        <translation>San Marino</translation>
    </message>
    <message>
        <source>Saudi Arabia</source>
        <translation>Saudi-Arabien</translation>
    </message>
    <message>
        <source>Senegal</source>
        <translation>Senegal</translation>
    </message>
    <message>
        <source>Serbian</source>
        <translation>Serbien</translation>
    </message>
    <message>
        <source>Seychelles</source>
        <translation>Seychellen</translation>
    </message>
    <message>
        <source>Sierra Leone</source>
        <translation>Sierra Leone</translation>
    </message>
    <message>
        <source>Singapore</source>
        <translation>Singapur</translation>
    </message>
    <message>
        <source>Slovak</source>
        <translation>Slowakei</translation>
    </message>
    <message>
        <source>Slovenia</source>
        <translation>Slowenien</translation>
    </message>
    <message>
        <source>Solomon Islands</source>
        <translation>Salomonen</translation>
    </message>
    <message>
        <source>Somalia</source>
        <translation>Somalia</translation>
    </message>
    <message>
        <source>South Africa</source>
        <translation>Südafrika</translation>
    </message>
    <message>
        <source>Spain</source>
        <translation>Spanien</translation>
    </message>
    <message>
        <source>Sri Lanka</source>
        <translation>Sri Lanka</translation>
    </message>
    <message>
        <source>Sudan</source>
        <translation>Sudan</translation>
    </message>
    <message>
        <source>Suriname</source>
        <translation>Suriname</translation>
    </message>
    <message>
        <source>Swaziland</source>
        <translation>Swasiland</translation>
    </message>
    <message>
        <source>Sweden</source>
        <translation>Schweden</translation>
    </message>
    <message>
        <source>Switzerland</source>
        <translation>Schweiz</translation>
    </message>
    <message>
        <source>Syria</source>
        <translation>Syrien</translation>
    </message>
    <message>
        <source>Tajikistan</source>
        <translation>Tadschikistan</translation>
    </message>
    <message>
        <source>Tanzania</source>
        <translation>Tansania</translation>
    </message>
    <message>
        <source>Thailand</source>
        <translation>Thailand</translation>
    </message>
    <message>
        <source>Togo</source>
        <translation>Togo</translation>
    </message>
    <message>
        <source>Tonga</source>
        <translation>Tonga</translation>
    </message>
    <message>
        <source>Trinidad and Tobago</source>
        <translation>Trinidad und Tobago</translation>
    </message>
    <message>
        <source>Tunis</source>
        <translation>Tunesien</translation>
    </message>
    <message>
        <source>Turkey</source>
        <translation>Türkei</translation>
    </message>
    <message>
        <source>Turkmenistan</source>
        <translation>Turkmenistan</translation>
    </message>
    <message>
        <source>Tuvalu</source>
        <translation>Tuvalu</translation>
    </message>
    <message>
        <source>Uganda</source>
        <translation>Uganda</translation>
    </message>
    <message>
        <source>Ukraine</source>
        <translation>Ukraine</translation>
    </message>
    <message>
        <source>United Arab Emirates</source>
        <translation>Vereinigte Arabische Emirate</translation>
    </message>
    <message>
        <source>United Kingdom</source>
        <translation>Vereinigtes Königreich</translation>
    </message>
    <message>
        <source>United States</source>
        <translation>Vereinigte Staaten</translation>
    </message>
    <message>
        <source>Uruguay</source>
        <translation>Uruguay</translation>
    </message>
    <message>
        <source>Uzbekistan</source>
        <translation>Usbekistan</translation>
    </message>
    <message>
        <source>Vanuatu</source>
        <translation>Vanuatu</translation>
    </message>
    <message>
        <source>Venezuela</source>
        <translation>Venezuela</translation>
    </message>
    <message>
        <source>Vietnam</source>
        <translation>Vietnam</translation>
    </message>
    <message>
        <source>Western Sahara</source>
        <translation>Westsahara</translation>
    </message>
    <message>
        <source>White Russia</source>
        <translation>Weißrussland</translation>
    </message>
    <message>
        <source>Yemen</source>
        <translation>Jemen</translation>
    </message>
    <message>
        <source>Zambia</source>
        <translation>Sambia</translation>
    </message>
    <message>
        <source>Zimbabwe</source>
        <translation>Simbabwe</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Low connection speed, please
play in practice mode.</source>
        <translation>Langsame Verbindung, bitte
im Übungsmodus spielen.</translation>
    </message>
    <message>
        <source>There are 32 friends in the list at most.</source>
        <translation>Die Liste fasst höchstens 32 Freunde.</translation>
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
        <source>The new version&apos;s signature is wrong; the hall is unchanged.</source>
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
    <message>
        <source>Error %1</source>
        <translation>Fehler %1</translation>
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
        <extracomment>A square of the board and the piece on it, as in &quot;e2, white pawn&quot;.</extracomment>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>zanvo::chessfe::ChessWindow</name>
    <message>
        <source>%1 resigns: %2 wins</source>
        <translation>%1 gibt auf: %2 gewinnt</translation>
    </message>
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
        <source>Your opponent&apos;s time is up.</source>
        <translation>Die Zeit Ihres Gegners ist abgelaufen.</translation>
    </message>
    <message>
        <source>A new game begins.</source>
        <translation>Ein neues Spiel beginnt.</translation>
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
        <source>Your last move and the computer&apos;s reply were taken back.</source>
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
    <name>zanvo::ui::TBlockListPage</name>
    <message>
        <source>You see no chat lines, messages, friend requests or invitations from:</source>
        <translation>Von diesen Spielern sehen Sie keine Chatzeilen, Nachrichten, Freundschaftsanfragen oder Einladungen:</translation>
    </message>
    <message>
        <source>Blocked players</source>
        <translation>Gesperrte Spieler</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Unblock the selected player</source>
        <translation>Den gewählten Spieler entsperren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Account %1</source>
        <translation>Konto %1</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TFacePicker</name>
    <message>
        <source>Faces</source>
        <translation>Smileys</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorherige Seite</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TFontBar</name>
    <message>
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstrichen</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_AddFriend</name>
    <message>
        <source>Friend request</source>
        <translation>Freundschaftsanfrage</translation>
    </message>
    <message>
        <source>Don&apos;t bother me anymore</source>
        <translation>Nicht mehr stören</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Nickname: </source>
        <translation>Spitzname: </translation>
    </message>
    <message>
        <source>has added you to friend list.</source>
        <translation>hat Sie zur Freundesliste hinzugefügt.</translation>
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
    <message>
        <source>Chat Room</source>
        <translation>Chatraum</translation>
    </message>
    <message>
        <source>Zanvo</source>
        <translation>Zanvo</translation>
    </message>
    <message>
        <source>Enter or leave the game room</source>
        <translation>Spielraum betreten oder verlassen</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Game Room</source>
        <translation>Spielraum</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Leave Room</source>
        <translation>Raum verlassen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Play Now</source>
        <translation>Jetzt spielen</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Quit Game</source>
        <translation>Spiel beenden</translation>
    </message>
    <message>
        <source>My Friends</source>
        <translation>Meine Freunde</translation>
    </message>
    <message>
        <source>The program is running!</source>
        <translation>Das Programm läuft bereits!</translation>
    </message>
    <message>
        <source>Quit current game?</source>
        <translation>Das laufende Spiel beenden?</translation>
    </message>
    <message>
        <source>Please select a table first.</source>
        <translation>Bitte wählen Sie zuerst einen Tisch.</translation>
    </message>
    <message>
        <source>Please back to the game room first.</source>
        <translation>Bitte kehren Sie zuerst in den Spielraum zurück.</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>Chat and friends</source>
        <translation>Chat und Freunde</translation>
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
    <message>
        <source>Game Result</source>
        <translation>Spielergebnis</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Wertung</translation>
    </message>
    <message>
        <source>Win</source>
        <translation>Siege</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Remis</translation>
    </message>
    <message>
        <source>Loss</source>
        <translation>Niederlagen</translation>
    </message>
    <message>
        <source>Verified</source>
        <translation>Bestätigt</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_HeadChange</name>
    <message>
        <source>Invalid nickname.</source>
        <translation>Ungültiger Spitzname.</translation>
    </message>
    <message>
        <source>Passwords not match.</source>
        <translation>Die Passwörter stimmen nicht überein.</translation>
    </message>
    <message>
        <source>UserName is too short.</source>
        <translation>Der Benutzername ist zu kurz.</translation>
    </message>
    <message>
        <source>Please don&apos;t use special characters
such as &apos;&amp;&apos; in username.</source>
        <translation>Bitte keine Sonderzeichen wie &apos;&amp;&apos;
im Benutzernamen verwenden.</translation>
    </message>
    <message>
        <source>Password is too short.</source>
        <translation>Das Passwort ist zu kurz.</translation>
    </message>
    <message>
        <source>User Name has been used</source>
        <translation>Der Benutzername ist schon vergeben</translation>
    </message>
    <message>
        <source>Registration failed</source>
        <translation>Die Anmeldung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>The password must have at least 8 characters.</source>
        <translation>Das Passwort muss mindestens 8 Zeichen haben.</translation>
    </message>
    <message>
        <source>The nickname is already used.</source>
        <translation>Der Spitzname ist schon vergeben.</translation>
    </message>
    <message>
        <source>The user name, password or nickname holds characters that are not allowed.</source>
        <translation>Benutzername, Passwort oder Spitzname enthalten unzulässige Zeichen.</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Profile pages</source>
        <translation>Profilseiten</translation>
    </message>
    <message>
        <source>Propertype</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>Nick Name</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Land</translation>
    </message>
    <message>
        <source>Avatars</source>
        <translation>Avatare</translation>
    </message>
    <message>
        <source>Previous avatars</source>
        <translation>Vorherige Avatare</translation>
    </message>
    <message>
        <source>Next avatars</source>
        <translation>Nächste Avatare</translation>
    </message>
    <message>
        <source>Avatar page</source>
        <translation>Avatarseite</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Sound Effect</source>
        <translation>Soundeffekte</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>Sound Sets 1</source>
        <translation>Klangsatz 1</translation>
    </message>
    <message>
        <source>Sound Sets 2</source>
        <translation>Klangsatz 2</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Interface Skin</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <source>Blue Sky</source>
        <translation>Blauer Himmel</translation>
    </message>
    <message>
        <source>Create free account</source>
        <translation>Kostenloses Konto anlegen</translation>
    </message>
    <message>
        <source>This feature is premium members only.</source>
        <translation>Diese Funktion steht nur Premium-Mitgliedern zur Verfügung.</translation>
    </message>
    <message>
        <source>Blocked Players</source>
        <translation>Gesperrte Spieler</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_Invite</name>
    <message>
        <source>Invitation</source>
        <translation>Einladung</translation>
    </message>
    <message>
        <source>Nickname: </source>
        <translation>Spitzname: </translation>
    </message>
    <message>
        <source>Don&apos;t bother me anymore</source>
        <translation>Nicht mehr stören</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Invite this player?</source>
        <translation>Diesen Spieler einladen?</translation>
    </message>
    <message>
        <source>Invites you to a game.</source>
        <translation>Lädt Sie zu einem Spiel ein.</translation>
    </message>
    <message>
        <source>Waiting for accept...</source>
        <translation>Warten auf Zusage...</translation>
    </message>
    <message>
        <source>Invitation accepted.</source>
        <translation>Einladung angenommen.</translation>
    </message>
    <message>
        <source>Invitation time out!</source>
        <translation>Die Einladung ist abgelaufen!</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_Setup</name>
    <message>
        <source>Game Options</source>
        <translation>Spieloptionen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Sound effects</source>
        <translation>Soundeffekte</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <source>Full screen </source>
        <translation>Vollbild </translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_TalkWithFriend</name>
    <message>
        <source>Please don&apos;t send empty news.</source>
        <translation>Bitte senden Sie keine leeren Nachrichten.</translation>
    </message>
    <message>
        <source>Please don&apos;t send empty message.</source>
        <translation>Bitte senden Sie keine leere Nachricht.</translation>
    </message>
    <message>
        <source>This message was not sent: you are not connected to the chat server. Please send it again later.</source>
        <translation>Diese Nachricht wurde nicht gesendet: Sie sind nicht mit dem Chat-Server verbunden. Bitte senden Sie sie später noch einmal.</translation>
    </message>
    <message>
        <source>This message was not sent: this player is no longer on your friend list.</source>
        <translation>Diese Nachricht wurde nicht gesendet: Dieser Spieler steht nicht mehr auf Ihrer Freundesliste.</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>Unterhaltung</translation>
    </message>
    <message>
        <source>Faces</source>
        <translation>Smileys</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Ctrl+Enter</translation>
    </message>
    <message>
        <source>Please send later.</source>
        <translation>Bitte senden Sie später.</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TForm_Telnet</name>
    <message>
        <source>Your password cannot be kept: this desktop has no keychain service (%1). Only the user name is saved.</source>
        <translation>Ihr Passwort kann nicht gespeichert werden: Auf diesem Desktop läuft kein Schlüsselbunddienst (%1). Nur der Benutzername wird gespeichert.</translation>
    </message>
    <message>
        <source>Save User Name</source>
        <translation>Namen merken</translation>
    </message>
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
        <translation>Daten merken</translation>
    </message>
    <message>
        <source>Create Free Account</source>
        <translation>Konto erstellen</translation>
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
Please update the zanvo package with your system&apos;s package manager.</source>
        <translation>Eine neue Version von Zanvo ist verfügbar.
Bitte aktualisieren Sie das Paket zanvo mit der Paketverwaltung Ihres Systems.</translation>
    </message>
    <message>
        <source>Your account has been suspended.
Please contact %1 to resume.</source>
        <translation>Ihr Konto wurde gesperrt.
Bitte wenden Sie sich an %1, um es wieder freizugeben.</translation>
    </message>
    <message>
        <source>Failed to connect server.</source>
        <translation>Verbindung zum Server fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Failed to start the updater.</source>
        <translation>Das Update-Programm konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Connection time out.</source>
        <translation>Zeitüberschreitung der Verbindung.</translation>
    </message>
    <message>
        <source>Invalid UserName or Password.</source>
        <translation>Ungültiger Benutzername oder ungültiges Passwort.</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TFriendsTree</name>
    <message>
        <source>My Friends</source>
        <translation>Meine Freunde</translation>
    </message>
    <message>
        <source>Delete from Friend List</source>
        <translation>Aus der Freundesliste löschen</translation>
    </message>
    <message>
        <source>Big Size</source>
        <translation>Große Ansicht</translation>
    </message>
    <message>
        <source>Small Size</source>
        <translation>Kleine Ansicht</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Blocked Players...</source>
        <translation>Gesperrte Spieler...</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>Entsperren</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::THallBrowser</name>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::THallViews</name>
    <message>
        <source>Help  </source>
        <translation>Hilfe  </translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Quit current game?</source>
        <translation>Das laufende Spiel beenden?</translation>
    </message>
    <message>
        <source>Please select a table first.</source>
        <translation>Bitte wählen Sie zuerst einen Tisch.</translation>
    </message>
    <message>
        <source>Back to game</source>
        <translation>Zurück zum Spiel</translation>
    </message>
    <message>
        <source>Game help</source>
        <translation>Spielhilfe</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TLagMeter</name>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Round trip to the game server</source>
        <translation>Umlaufzeit zum Spielserver</translation>
    </message>
    <message>
        <source>Lag: %1</source>
        <translation>Verzögerung: %1</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TPlayerList</name>
    <message>
        <source>Nick Name</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Wertung</translation>
    </message>
    <message>
        <source>Win</source>
        <translation>Siege</translation>
    </message>
    <message>
        <source>Loss</source>
        <translation>Niederlagen</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>Remis</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>Tisch</translation>
    </message>
    <message>
        <source>Gold</source>
        <translation>Gold</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Add to friend list</source>
        <translation>Zur Freundesliste hinzufügen</translation>
    </message>
    <message>
        <source>Game type: </source>
        <translation>Spielart: </translation>
    </message>
    <message>
        <source>Nickname: </source>
        <translation>Spitzname: </translation>
    </message>
    <message>
        <source>Rate: </source>
        <translation>Wertung: </translation>
    </message>
    <message>
        <source>Win: </source>
        <translation>Siege: </translation>
    </message>
    <message>
        <source>Win: %1   Loss: %2   Draw: %3</source>
        <translation>Siege: %1   Niederlagen: %2   Remis: %3</translation>
    </message>
    <message>
        <source>Players</source>
        <translation>Spieler</translation>
    </message>
    <message>
        <source>Country: %1</source>
        <translation>Land: %1</translation>
    </message>
    <message>
        <source>Lag</source>
        <translation>Lag</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Blocked Players...</source>
        <translation>Gesperrte Spieler...</translation>
    </message>
    <message>
        <source>Round trip to the server: %1</source>
        <translation>Umlaufzeit zum Server: %1</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>reconnecting</source>
        <translation>verbindet neu</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TRoomChat</name>
    <message>
        <source>Hints: Only premium members can talk in the public room, but you can still talk after the game starts.</source>
        <translation>Hinweis: Im öffentlichen Raum können nur Premium-Mitglieder schreiben, nach dem Spielbeginn können aber alle schreiben.</translation>
    </message>
    <message>
        <source>Show players chat </source>
        <translation>Chat der Spieler zeigen </translation>
    </message>
    <message>
        <source>Show audience chat</source>
        <translation>Chat der Zuschauer zeigen</translation>
    </message>
    <message>
        <source>Chat message</source>
        <translation>Chatnachricht</translation>
    </message>
    <message>
        <source>Faces</source>
        <translation>Smileys</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Talk settings</source>
        <translation>Chateinstellungen</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Chat Room</source>
        <translation>Chatraum</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TRoomView</name>
    <message>
        <source>Game room tables</source>
        <translation>Tische im Spielraum</translation>
    </message>
    <message>
        <source>Table %1, seat %2: free</source>
        <translation>Tisch %1, Platz %2: frei</translation>
    </message>
    <message>
        <source>Table %1, seat %2: %3</source>
        <translation>Tisch %1, Platz %2: %3</translation>
    </message>
    <message>
        <source>Sorry, Only premium members can play in this room.</source>
        <translation>Leider können in diesem Raum nur Premium-Mitglieder spielen.</translation>
    </message>
    <message>
        <source>Watch the game?</source>
        <translation>Dem Spiel zusehen?</translation>
    </message>
    <message>
        <source>%1, round trip %2</source>
        <translation>%1, Umlaufzeit %2</translation>
    </message>
    <message>
        <source>%1, reconnecting: %2 s</source>
        <translation>%1, verbindet neu: %2 s</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TTournamentView</name>
    <message>
        <source>Check in, tournament will start in 10 minutes.</source>
        <translation>Bitte einchecken, das Turnier beginnt in 10 Minuten.</translation>
    </message>
    <message>
        <source>Opponents specified, new round will start in one minute.</source>
        <translation>Gegner stehen fest, die neue Runde beginnt in einer Minute.</translation>
    </message>
    <message>
        <source>You passed current round, please wait for next round.</source>
        <translation>Sie haben diese Runde überstanden, bitte warten Sie auf die nächste.</translation>
    </message>
    <message>
        <source>%1 has won Elite Tournament!</source>
        <translation>%1 hat das Elite-Turnier gewonnen!</translation>
    </message>
    <message>
        <source>You are eliminated from the tournament.</source>
        <translation>Sie sind aus dem Turnier ausgeschieden.</translation>
    </message>
    <message>
        <source>Current Time : GMT %1      Next Tournament Time : GMT %2      Time Left: %3</source>
        <translation>Aktuelle Zeit: GMT %1      Nächstes Turnier: GMT %2      Verbleibend: %3</translation>
    </message>
</context>
<context>
    <name>zanvo::ui::TWebPane</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Web address</source>
        <translation>Webadresse</translation>
    </message>
    <message>
        <source>Full Screen </source>
        <translation>Vollbild </translation>
    </message>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Show Lobby</source>
        <translation>Lobby zeigen</translation>
    </message>
    <message>
        <source>Full Screen Show</source>
        <translation>Vollbildanzeige</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Öffnen</translation>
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
