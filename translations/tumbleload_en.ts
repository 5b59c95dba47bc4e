<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>DriveKind</name>
    <message>
        <source>不明</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>リムーバブル ディスク</source>
        <translation>Removable disk</translation>
    </message>
    <message>
        <source>ハード ディスク</source>
        <translation>Hard disk</translation>
    </message>
    <message>
        <source>ネットワーク ドライブ</source>
        <translation>Network drive</translation>
    </message>
    <message>
        <source>CD-ROM</source>
        <translation>CD-ROM</translation>
    </message>
    <message>
        <source>RAM ディスク</source>
        <translation>RAM disk</translation>
    </message>
</context>
<context>
    <name>ExtraOptionF</name>
    <message>
        <source>プレイリストの名前に使えない文字が含まれています。</source>
        <translation>The playlist name holds characters that cannot be used in a file name.</translation>
    </message>
    <message>
        <source>追加の設定</source>
        <translation>More Options</translation>
    </message>
    <message>
        <source>設定の名前</source>
        <translation>Profile name</translation>
    </message>
    <message>
        <source>最近の転送で使った曲を後回しにする</source>
        <translation>Put off songs used in recent refills</translation>
    </message>
    <message>
        <source>最近</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>回分の転送</source>
        <translation>refills</translation>
    </message>
    <message>
        <source>転送先にプレイリストを作る</source>
        <translation>Make a playlist on the device</translation>
    </message>
    <message>
        <source>プレイリストの名前</source>
        <translation>Playlist name</translation>
    </message>
    <message>
        <source>転送の前に実行内容を確認する（すべてのデバイス）</source>
        <translation>Show what a refill will do first (all devices)</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>接続されたら自動で補充する</source>
        <translation>Refill when this device is connected</translation>
    </message>
    <message>
        <source>アルバム単位で選ぶ</source>
        <translation>Fill with whole albums</translation>
    </message>
    <message>
        <source>アルバムアーティストとアルバムのタグが同じ曲をまとめて選び、ディスクとトラックの順に転送します。タグのない曲は、ライブラリのフォルダごとにひとつのアルバムとします。</source>
        <translation>Songs that share their album artist and album tags are chosen together and copied in disc and track order. Untagged songs make one album per library folder.</translation>
    </message>
    <message>
        <source>デバイスにフォルダを保つ</source>
        <translation>Keep folders on the device</translation>
    </message>
    <message>
        <source>曲を転送先のサブフォルダに入れます。アルバム単位では「アーティスト - アルバム」、それ以外はライブラリと同じフォルダです。</source>
        <translation>Copies go into subfolders of the device folder: &quot;Artist - Album&quot; with whole albums, otherwise the folders they have in the library.</translation>
    </message>
    <message>
        <source>評価の高い曲を優先する</source>
        <translation>Favour higher-rated songs</translation>
    </message>
    <message>
        <source>星の多い曲ほど選ばれやすくなります。評価のない曲は中間（星 2.5）とみなします。</source>
        <translation>The more stars a song has, the more often it is chosen. An unrated song counts as the middle (2.5 stars).</translation>
    </message>
    <message>
        <source>評価が次以上の曲のみ</source>
        <translation>Only songs rated at least</translation>
    </message>
    <message>
        <source>つ星</source>
        <translation>stars</translation>
    </message>
    <message>
        <source>評価のない曲は中間（星 2.5）とみなします。</source>
        <translation>An unrated song counts as the middle (2.5 stars).</translation>
    </message>
    <message>
        <source>アルバムと評価は曲のタグから読み取ります。
初回の転送ではライブラリ全体のタグを読み込みます。</source>
        <translation>Albums and ratings come from the songs&apos; tags; the first refill reads the whole library&apos;s tags.</translation>
    </message>
    <message>
        <source>変換する拡張子</source>
        <translation>Source files</translation>
    </message>
    <message>
        <source>変換しない</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>ロスレスの曲のみ</source>
        <translation>Lossless files only</translation>
    </message>
    <message>
        <source>デバイスが再生できない形式の曲すべて</source>
        <translation>Every file the device does not take</translation>
    </message>
    <message>
        <source>元のまま</source>
        <translation>The source&apos;s</translation>
    </message>
    <message>
        <source>44.1 kHz まで</source>
        <translation>At most 44.1 kHz</translation>
    </message>
    <message>
        <source>48 kHz まで</source>
        <translation>At most 48 kHz</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>標準は MP3 と AAC で 192 kbps、Opus で 128 kbps です。</source>
        <translation>Default: 192 kbps for MP3 and AAC, 128 kbps for Opus.</translation>
    </message>
    <message>
        <source>元のサイズ</source>
        <translation>As it is</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>変換する曲</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>ロスレスは FLAC、WAV、AIFF、ALAC、WavPack です。デバイスが再生できる形式は「転送を許可する拡張子」で決まります。</source>
        <translation>Lossless files are FLAC, WAV, AIFF, ALAC and WavPack. What the device takes is what its allowed extensions say.</translation>
    </message>
    <message>
        <source>変換先の形式</source>
        <translation>Convert to</translation>
    </message>
    <message>
        <source>ビットレート</source>
        <translation>Bit rate</translation>
    </message>
    <message>
        <source>VBR 品質</source>
        <translation>VBR quality</translation>
    </message>
    <message>
        <source>MP3 のみ。0 が最高の音質、9 が最小のサイズです。</source>
        <translation>MP3 only: 0 is the best sound, 9 the smallest files.</translation>
    </message>
    <message>
        <source>ステレオにする</source>
        <translation>Mix to stereo</translation>
    </message>
    <message>
        <source>3 チャンネル以上の曲を 2 チャンネルにします。</source>
        <translation>Songs of three or more channels get two.</translation>
    </message>
    <message>
        <source>カバー画像を入れる</source>
        <translation>Carry the cover</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>up to</translation>
    </message>
    <message>
        <source>小さなプレーヤー向けに、カバー画像をこの大きさ（縦横のピクセル数）まで縮小します。</source>
        <translation>For small players, the cover is scaled down to at most this many pixels a side.</translation>
    </message>
    <message>
        <source>音量をそろえる</source>
        <translation>Even loudness</translation>
    </message>
    <message>
        <source>曲の ReplayGain（タグにないときは測った値）を変換時に適用します。ReplayGain に対応していないプレーヤー向けです。</source>
        <translation>Applies each song&apos;s ReplayGain (measured where its tags have none) while converting, for players that ignore ReplayGain.</translation>
    </message>
    <message>
        <source>転送を許可する拡張子と同じ</source>
        <translation>The allowed extensions</translation>
    </message>
    <message>
        <source>変換の対象にするライブラリのファイル（例: .flac;.wav）。空欄なら「転送を許可する拡張子」と同じです。</source>
        <translation>The library files that may be converted (e.g. .flac;.wav). Empty, the allowed extensions.</translation>
    </message>
    <message>
        <source>周波数</source>
        <translation>Sample rate</translation>
    </message>
</context>
<context>
    <name>LibSetF</name>
    <message>
        <source>無効なフォルダです。</source>
        <translation>The folder is not valid.</translation>
    </message>
    <message>
        <source>ライブラリの設定</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>ライブラリの場所（転送元）</source>
        <translation>Library folder (source)</translation>
    </message>
    <message>
        <source>（下のボックスに直接入力、もしくは「ここ」にフォルダをドロップ）</source>
        <translation>(type it in the box below, or drop a folder &quot;here&quot;)</translation>
    </message>
    <message>
        <source>シェルの起動</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>ライブラリの場所</source>
        <translation>Library folder</translation>
    </message>
</context>
<context>
    <name>MainF</name>
    <message>
        <source>実行内容の確認</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>MainOptionF</name>
    <message>
        <source>項目を選択してください</source>
        <translation>Select a profile.</translation>
    </message>
    <message>
        <source>設定が一つしか無いため削除することはできません</source>
        <translation>The only profile cannot be deleted.</translation>
    </message>
    <message>
        <source>選択した設定を削除してもよろしいですか？</source>
        <translation>Delete the selected profile?</translation>
    </message>
    <message>
        <source>デバイスの設定を閉じてから、もう一度操作してください。</source>
        <translation>Close the device settings first, then try again.</translation>
    </message>
    <message>
        <source>これ以上デバイスの設定を追加することはできません。</source>
        <translation>No more device profiles can be added.</translation>
    </message>
    <message>
        <source>Tumbleloadの設定</source>
        <translation>Tumbleload Settings</translation>
    </message>
    <message>
        <source>ライブラリの場所（転送元）</source>
        <translation>Library folder (source)</translation>
    </message>
    <message>
        <source>変更</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>現在登録されているデバイス</source>
        <translation>Devices set up now</translation>
    </message>
    <message>
        <source>設定を変更する</source>
        <translation>Edit profile</translation>
    </message>
    <message>
        <source>設定を追加する</source>
        <translation>Add profile</translation>
    </message>
    <message>
        <source>削除する</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>デバイス名</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>転送先</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>転送を許可する拡張子</source>
        <translation>Allowed extensions</translation>
    </message>
    <message>
        <source>転送する容量</source>
        <translation>Space to fill</translation>
    </message>
    <message>
        <source>パスの再検索</source>
        <translation>Path search</translation>
    </message>
    <message>
        <source>戻る</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>追加の設定...</source>
        <translation>More options...</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>On</translation>
    </message>
    <message>
        <source>無効</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>OptionF</name>
    <message>
        <source>設定の名前を入力してください。</source>
        <translation>Enter a profile name.</translation>
    </message>
    <message>
        <source>デバイスを接続してください。</source>
        <translation>Connect the device.</translation>
    </message>
    <message>
        <source>ディスク、もしくはメモリーカードを挿入してください。</source>
        <translation>Insert a disc or a memory card.</translation>
    </message>
    <message>
        <source>フォルダがありません。作成してよろしいですか？</source>
        <translation>The folder does not exist. Create it?</translation>
    </message>
    <message>
        <source>OKから閉じてください</source>
        <translation>Close with OK.</translation>
    </message>
    <message>
        <source>デバイスの設定</source>
        <translation>Device Profile</translation>
    </message>
    <message>
        <source>設定の名前</source>
        <translation>Profile name</translation>
    </message>
    <message>
        <source>転送先（下のボックスに直接入力、もしくは「ここ」にフォルダをドロップ）</source>
        <translation>Destination (type it in the box below, or drop a folder &quot;here&quot;)</translation>
    </message>
    <message>
        <source>シェルの起動</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>パスの再検索を有効にする</source>
        <translation>Search for the path again</translation>
    </message>
    <message>
        <source>転送を許可する拡張子（例：.mp3;.wmp 最大10種類まで）</source>
        <translation>Allowed extensions (e.g. .mp3;.wmp, up to 10)</translation>
    </message>
    <message>
        <source>転送する容量</source>
        <translation>Space to fill</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>転送先</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>転送を許可する拡張子</source>
        <translation>Allowed extensions</translation>
    </message>
    <message>
        <source>転送する容量には 0 から 2147483647 までの数値を入力してください。</source>
        <translation>Enter a number from 0 to 2147483647 as the space to fill.</translation>
    </message>
    <message>
        <source>拡張子の大文字と小文字を区別しない</source>
        <translation>Match extensions in any case</translation>
    </message>
</context>
<context>
    <name>PathBox</name>
    <message>
        <source>フォルダを選択...</source>
        <translation>Choose a folder...</translation>
    </message>
    <message>
        <source>ドライブ</source>
        <translation>Drives</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Tumbleload を起動できません。
%1</source>
        <translation>Tumbleload cannot start.
%1</translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>ライブラリに転送できるファイルがありません。</source>
        <translation>The library has no files to copy.</translation>
    </message>
    <message>
        <source>転送する容量が 0 より小さく設定されています。</source>
        <translation>The space to fill is set below 0.</translation>
    </message>
    <message>
        <source>
%1（%2）
    %3</source>
        <translation>
%1 (%2)
    %3</translation>
    </message>
    <message>
        <source>ドライブについてのお知らせがあります。</source>
        <translation>There is news about the drives.</translation>
    </message>
    <message>
        <source>設定ファイルを保存できませんでした。
%1
設定はこのプログラムを終了するまで保持されます。</source>
        <translation>The settings file could not be saved.
%1
The settings are kept until the program ends.</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めませんでした。
%1
</source>
        <translation>The settings file could not be read.
%1
</translation>
    </message>
    <message>
        <source>設定ファイルが壊れていました。
%1
</source>
        <translation>The settings file was damaged.
%1
</translation>
    </message>
    <message>
        <source>
ライブラリの場所を読み込めなかったため、もう一度選んでください。</source>
        <translation>
The library folder could not be read; choose it again.</translation>
    </message>
    <message>
        <source>
新しいデバイスの設定を 1 件追加しました。転送先を確かめて OK を押してください。</source>
        <translation>
A new device profile was added. Check its destination and press OK.</translation>
    </message>
    <message>
        <source>
壊れた設定ファイルの控えを保存できませんでした。
%1</source>
        <translation>
A copy of the damaged settings file could not be saved.
%1</translation>
    </message>
    <message>
        <source>
壊れた設定ファイルの控え: %1</source>
        <translation>
Copy of the damaged settings file: %1</translation>
    </message>
    <message>
        <source>
この設定ファイルは、保存するときに確認するまで上書きしません。</source>
        <translation>
This settings file is not overwritten until you confirm it when saving.</translation>
    </message>
    <message>
        <source>%1
起動時に読み込めなかった設定ファイルです。今の設定で上書きしてよろしいですか？</source>
        <translation>%1
This settings file could not be read at start. Overwrite it with the current settings?</translation>
    </message>
    <message>
        <source>Tumbleload はすでに起動しています。</source>
        <translation>Tumbleload is already running.</translation>
    </message>
    <message>
        <source>もう一度保存しますか？</source>
        <translation>Try saving again?</translation>
    </message>
    <message>
        <source>
ほか %1 件</source>
        <translation>
and %1 more</translation>
    </message>
    <message>
        <source>ライブラリのフォルダを読み込めませんでした。
%1
    %2
デバイスのファイルは削除も転送もしていません。</source>
        <translation>The library folder could not be read.
%1
    %2
No file on the devices was deleted or copied.</translation>
    </message>
    <message>
        <source>次のデバイスは変更しませんでした。</source>
        <translation>These devices were left as they were.</translation>
    </message>
    <message>
        <source>実行内容の確認</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>
転送するデバイスはありません。</source>
        <translation>
There is no device to refill.</translation>
    </message>
    <message>
        <source>
%1（%2）</source>
        <translation>
%1 (%2)</translation>
    </message>
    <message>
        <source>
    空き容量:	%1</source>
        <translation>
    Free space:	%1</translation>
    </message>
    <message>
        <source>不明</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>
次のデバイスは変更しません。</source>
        <translation>
These devices will be left as they are.</translation>
    </message>
    <message>
        <source>
見つからないデバイス:</source>
        <translation>
Devices not found:</translation>
    </message>
    <message>
        <source>エクスプローラーを起動できませんでした。
%1</source>
        <translation>The file explorer could not be started.
%1</translation>
    </message>
    <message>
        <source>フォルダを作成できませんでした。
%1</source>
        <translation>The folder could not be created.
%1</translation>
    </message>
    <message>
        <source>設定ファイルのロックを取得できないため、補充を開始できません。
%1
同じデバイスを別のプログラムが同時に補充するおそれがあります。設定の表示と変更はできます。</source>
        <translation>No refill can start, because the settings file cannot be locked.
%1
Another program could refill the same devices at the same time. The settings can still be viewed and changed.</translation>
    </message>
    <message>
        <source>追加の設定ファイルを読み込めませんでした。
%1
読み込めなかった部分の追加の設定は初期値になります。デバイスの設定はそのままです。</source>
        <translation>The options file could not be read.
%1
The options that could not be read are the defaults. The device profiles are unchanged.</translation>
    </message>
    <message>
        <source>壊れた追加の設定ファイルの控え: %1</source>
        <translation>A copy of the damaged options file: %1</translation>
    </message>
    <message>
        <source>転送先のフォルダがライブラリのフォルダ %1 の中にあります。</source>
        <translation>the device folder is inside the library folder %1</translation>
    </message>
    <message>
        <source>転送先のフォルダの中にライブラリのフォルダ %1 があります。</source>
        <translation>the device folder contains the library folder %1</translation>
    </message>
    <message>
        <source>転送先のフォルダがライブラリのフォルダの中にあるかどうか確かめられませんでした（%1）。</source>
        <translation>Whether the device folder lies in the library folder could not be told (%1).</translation>
    </message>
    <message>
        <source>同じ名前のフォルダが別のボリュームにあります。</source>
        <translation>a folder of that name on another volume</translation>
    </message>
    <message numerus="yes">
        <source>%n バイト</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>デバイスの設定 %n 件のうち %1 件を読み込みました。</source>
        <translation>
            <numerusform>%1 of %n device profile was read.</numerusform>
            <numerusform>%1 of %n device profiles were read.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 件のファイルを処理できませんでした。</source>
        <translation>
            <numerusform>%n file could not be handled.</numerusform>
            <numerusform>%n files could not be handled.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>（%n 回）</source>
        <translation>
            <numerusform> (%n time)</numerusform>
            <numerusform> (%n times)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
    削除:	%n 個（%1）</source>
        <translation>
            <numerusform>
    Delete:	%n file (%1)</numerusform>
            <numerusform>
    Delete:	%n files (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
    転送:	%n 個（%1）</source>
        <translation>
            <numerusform>
    Copy:	%n file (%1)</numerusform>
            <numerusform>
    Copy:	%n files (%1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
    うち変換:	%n 個（推定 %1）</source>
        <translation>
            <numerusform>
    Of them converted:	%n file (about %1)</numerusform>
            <numerusform>
    Of them converted:	%n files (about %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
    そのまま残す:	%n 個</source>
        <translation>
            <numerusform>
    Keep:	%n file</numerusform>
            <numerusform>
    Keep:	%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>中止しました。
%n 個のファイルを転送し、</source>
        <translation>
            <numerusform>Stopped.
%n file was copied and </numerusform>
            <numerusform>Stopped.
%n files were copied and </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 個のファイルを削除しました。</source>
        <translation>
            <numerusform>%n file was deleted.</numerusform>
            <numerusform>%n files were deleted.</numerusform>
        </translation>
    </message>
    <message>
        <source>
転送中のファイルは残していません。残りのデバイスは変更していません。</source>
        <translation>
No partly copied file was left. The other devices were not changed.</translation>
    </message>
    <message>
        <source>転送する容量（%1 MB）が、デバイス全体の容量（%2）より大きく設定されています。補充では、空いている容量の分だけ転送します。</source>
        <translation>The space to fill (%1 MB) is larger than the whole device (%2). A refill copies only as much as its free space holds.</translation>
    </message>
    <message>
        <source>「%1」の文字 %2 は、設定ファイルに保存できません。</source>
        <translation>The character %2 in &quot;%1&quot; cannot be stored in the settings file.</translation>
    </message>
    <message>
        <source>このフォルダは、ドライブ文字の付いたドライブの上にありません。</source>
        <translation>This folder is on no drive that has a letter.</translation>
    </message>
    <message numerus="yes">
        <source>
    アルバム:	%n 枚</source>
        <translation>
            <numerusform>
    Albums:	%n album</numerusform>
            <numerusform>
    Albums:	%n albums</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
      %1	%n 曲（%2）</source>
        <translation>
            <numerusform>
      %1	%n track (%2)</numerusform>
            <numerusform>
      %1	%n tracks (%2)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
      ほか %n 枚</source>
        <translation>
            <numerusform>
      and %n more album</numerusform>
            <numerusform>
      and %n more albums</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrayWatch</name>
    <message>
        <source>Tumbleload を表示</source>
        <translation>Show Tumbleload</translation>
    </message>
    <message>
        <source>接続したら補充: %1</source>
        <translation>Refill on connect: %1</translation>
    </message>
    <message>
        <source>接続したら補充するデバイスはありません</source>
        <translation>No device refills on connect</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>%1 を補充しています。取り外さないでください。</source>
        <translation>Refilling %1. Do not remove it.</translation>
    </message>
    <message>
        <source>%1 の補充が終わりました。安全に取り外せます。</source>
        <translation>%1 is refilled. It can be removed safely.</translation>
    </message>
    <message>
        <source>%1 は補充されませんでした。</source>
        <translation>%1 was not refilled.</translation>
    </message>
    <message numerus="yes">
        <source>%1 の補充で %n 件の問題がありました。</source>
        <translation>
            <numerusform>Refilling %1 met %n problem.</numerusform>
            <numerusform>Refilling %1 met %n problems.</numerusform>
        </translation>
    </message>
</context>
</TS>
