<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>View</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>画像を追加</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>画像を一覧に追加します</translation>
    </message>
    <message>
        <source>Remove Selected Image</source>
        <translation>選択した画像を削除</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>選択したファイルを一覧から削除します</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>一覧をクリア</translation>
    </message>
    <message>
        <source>Remove all files from the list</source>
        <translation>すべてのファイルを一覧から削除します</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>名前を付けて保存(&amp;A)...</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>画像に新しい名前を付けて保存します</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>アプリケーションを終了します</translation>
    </message>
    <message>
        <source>&amp;Stitch</source>
        <translation>合成(&amp;S)</translation>
    </message>
    <message>
        <source>Stitch</source>
        <translation>画像を合成してパノラマを作成します</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>切り抜き</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>拡大(&amp;I)</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>等倍表示(&amp;N)</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>等倍表示</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>縮小(&amp;O)</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>&amp;Zoom to Fit</source>
        <translation>ウィンドウに合わせる(&amp;F)</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>ウィンドウに合わせる</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>バージョン情報(&amp;A)</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>アプリケーションのバージョン情報を表示します</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>アプリケーションのヘルプを表示します</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>画像を開く</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>ファイル %1 を読み込めません。</translation>
    </message>
    <message>
        <source>Stitching...</source>
        <translation>合成中...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Cannot stitch, not enough key points.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>画像は変更されています。
変更を保存しますか?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>ファイルを保存しました</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>ファイル %1 に書き込めません。</translation>
    </message>
    <message>
        <source>Cannot stitch, the images could not be processed.</source>
        <translation>合成できません。画像を処理できませんでした。</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>自動切り抜き</translation>
    </message>
    <message>
        <source>Fit the crop rectangle inside the picture</source>
        <translation>切り抜き枠を画像の内側に合わせます</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.</source>
        <translation>ファイル %1 を読み込めません: 写真は %2 x %3 ピクセルで、写真に許される %4 メガピクセルを超えています。</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo is damaged or incomplete.</source>
        <translation>ファイル %1 を読み込めません: 写真が破損しているか、不完全です。</translation>
    </message>
    <message>
        <source>Cannot read file %1: %2.</source>
        <translation>ファイル %1 を読み込めません: %2。</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a regular file.</source>
        <translation>ファイル %1 を読み込めません: 通常のファイルではありません。</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a photo in a format the program reads (%2).</source>
        <translation>ファイル %1 を読み込めません: このプログラムが読める形式の写真ではありません (%2)。</translation>
    </message>
    <message>
        <source>Cannot read file %1: the program does not read this kind of photo (%2).</source>
        <translation>ファイル %1 を読み込めません: この種類の写真は読み込めません (%2)。</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. Try another surface, or leave out the photo that does not fit.</source>
        <translation>合成できません: パノラマは %1 x %2 ピクセルになり、%3 枚の写真で覆える範囲をはるかに超えます。別の投影面を試すか、合わない写真を外してください。</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is available. Try another surface or fewer photos.</source>
        <translation>合成できません: パノラマは %1 x %2 ピクセルになり、%3 のメモリが必要ですが、利用できるのは %4 だけです。別の投影面を試すか、写真を減らしてください。</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.</source>
        <translation>合成できません: 写真には %1 のメモリが必要ですが、利用できるのは %2 だけです。写真の数を減らしてください。</translation>
    </message>
    <message>
        <source>Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size</source>
        <translation>%3 x %4 のパノラマを %1 x %2 で表示しています。「名前を付けて保存」はフルサイズで書き出します</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>保存中...</translation>
    </message>
    <message>
        <source>The name must end in one of %1.</source>
        <translation>名前は次のいずれかで終わる必要があります: %1。</translation>
    </message>
    <message>
        <source>There is no picture to write.</source>
        <translation>書き込む画像がありません。</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>フォルダー %1 は存在しません。</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder.</source>
        <translation>%1 はフォルダーではなくファイルです。</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>通常のファイルではありません。</translation>
    </message>
    <message>
        <source>It is a symbolic link to %1, which does not exist.</source>
        <translation>存在しない %1 へのシンボリックリンクです。</translation>
    </message>
    <message>
        <source>The name is longer than the file system allows.</source>
        <translation>名前がファイルシステムで許される長さを超えています。</translation>
    </message>
    <message>
        <source>The existing file is read-only.</source>
        <translation>既存のファイルは読み取り専用です。</translation>
    </message>
    <message>
        <source>The folder %1 does not take a new file, and there is no file of that name this user may write.</source>
        <translation>フォルダー %1 には新しいファイルを作成できず、このユーザーが書き込めるその名前のファイルもありません。</translation>
    </message>
    <message>
        <source>This user has no permission to write there.</source>
        <translation>このユーザーにはそこへ書き込む権限がありません。</translation>
    </message>
    <message>
        <source>The disk is read-only.</source>
        <translation>ディスクは読み取り専用です。</translation>
    </message>
    <message>
        <source>There is no space left on the disk.</source>
        <translation>ディスクの空き容量がありません。</translation>
    </message>
    <message>
        <source>This user's disk quota is used up.</source>
        <translation>このユーザーのディスククォータを使い切りました。</translation>
    </message>
    <message>
        <source>The file would be larger than the disk or the system allows.</source>
        <translation>ファイルがディスクまたはシステムで許される大きさを超えてしまいます。</translation>
    </message>
    <message>
        <source>The disk reported an error while writing (input/output error).</source>
        <translation>書き込み中にディスクがエラーを報告しました (入出力エラー)。</translation>
    </message>
    <message>
        <source>The system reported: %1.</source>
        <translation>システムの報告: %1。</translation>
    </message>
    <message>
        <source>The picture could not be encoded: %1.</source>
        <translation>画像をエンコードできませんでした: %1。</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.</source>
        <translation>パノラマは %1 x %2 ピクセルですが、%3 ファイルは 1 辺あたり最大 %4 ピクセルまでしか保持できません。</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4.</source>
        <translation>パノラマは %1 x %2 ピクセルですが、%3 ファイルは最大 %4 までしか保持できません。</translation>
    </message>
    <message>
        <source>Save it as TIFF (.tif), which holds panoramas of any size.</source>
        <translation>あらゆるサイズのパノラマを保持できる TIFF (.tif) として保存してください。</translation>
    </message>
    <message>
        <source>%1 of %2 photos were joined; left out: %3</source>
        <translation>%2 枚中 %1 枚の写真を合成しました。除外: %3</translation>
    </message>
    <message>
        <source>Stitch All</source>
        <translation>すべて合成</translation>
    </message>
    <message>
        <source>Stitch every panorama of the list and save each into a folder</source>
        <translation>リストのすべてのパノラマを合成し、それぞれをフォルダーに保存します</translation>
    </message>
    <message>
        <source>Choose a Folder for the Panoramas</source>
        <translation>パノラマを保存するフォルダーを選択</translation>
    </message>
    <message>
        <source>Panoramas written: %1, in %2</source>
        <translation>パノラマを書き出しました: %1 枚、保存先 %2</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 pixels a side.</source>
        <translation>ファイル %1 を読み込めません: 写真は %2 x %3 ピクセルで、つなぎ合わせるには小さすぎます。各辺に少なくとも %4 ピクセルが必要です。</translation>
    </message>
    <message>
        <source>Cannot stitch: too few of the photos match each other.</source>
        <translation>つなぎ合わせできません: 互いに一致する写真が少なすぎます。</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed in the camera adjustment.</source>
        <translation>つなぎ合わせできません: すべての位置合わせの試行 (%1) がカメラの調整で失敗しました。</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed to estimate the cameras.</source>
        <translation>つなぎ合わせできません: すべての位置合わせの試行 (%1) でカメラを推定できませんでした。</translation>
    </message>
    <message>
        <source>The folder of %1 does not take a new file, so the file can only be overwritten in place: if writing fails or is interrupted, the existing file is lost.</source>
        <translation>%1 のフォルダーには新しいファイルを作成できないため、ファイルはその場で上書きするしかありません。書き込みが失敗または中断されると、既存のファイルは失われます。</translation>
    </message>
    <message>
        <source>Overwrite it?</source>
        <translation>上書きしますか?</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2</source>
        <translation>つなぎ合わせできません: 写真がメモリに収まらず、一時フォルダー %1 にも保存できません。%2</translation>
    </message>
    <message>
        <source>The colour profile (%1) is larger than a %2 file carries (%3), so %4 is written without it and its colours will be shown as sRGB.</source>
        <translation>カラープロファイル (%1) は %2 ファイルに格納できる大きさ (%3) を超えるため、%4 はプロファイルなしで書き込まれ、色は sRGB として表示されます。</translation>
    </message>
    <message>
        <source>%1
%2 x %3 pixels</source>
        <translation>%1
%2 x %3 ピクセル</translation>
    </message>
    <message>
        <source>Some of the dropped files could not be added:</source>
        <translation>ドロップしたファイルの一部を追加できませんでした:</translation>
    </message>
    <message>
        <source>Some of the chosen files could not be added:</source>
        <translation>選択したファイルの一部を追加できませんでした:</translation>
    </message>
    <message>
        <source>The folder %1 holds no photos.</source>
        <translation>フォルダー %1 には写真がありません。</translation>
    </message>
    <message>
        <source>Add photos with Add Images or drop them here</source>
        <translation>「画像を追加」で写真を追加するか、ここにドロップしてください</translation>
    </message>
    <message>
        <source>A stitch is running. Stop it and close the window?</source>
        <translation>合成中です。中止してウィンドウを閉じますか?</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>中止しています...</translation>
    </message>
    <message>
        <source>Reading photos (%1 of %2)</source>
        <translation>写真を読み込み中 (%1 / %2)</translation>
    </message>
    <message>
        <source>Finding features (%1 of %2)</source>
        <translation>特徴点を検出中 (%1 / %2)</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>マッチング中</translation>
    </message>
    <message>
        <source>Adjusting cameras</source>
        <translation>カメラを調整中</translation>
    </message>
    <message>
        <source>Exposure and seams</source>
        <translation>露出と継ぎ目</translation>
    </message>
    <message>
        <source>Composing the preview</source>
        <translation>プレビューを合成中</translation>
    </message>
    <message>
        <source>Composing</source>
        <translation>パノラマを合成中</translation>
    </message>
    <message>
        <source>Composing band %1 of %2</source>
        <translation>帯 %1 / %2 を合成中</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>書き込み中</translation>
    </message>
    <message>
        <source>Writing band %1 of %2</source>
        <translation>帯 %1 / %2 を書き込み中</translation>
    </message>
</context>
<context>
    <name>QualityDlg</name>
    <message>
        <source>Quality</source>
        <translation>品質</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>StitchStatus</name>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>The panorama at screen size; the full size replaces it when it is composed</source>
        <translation>画面サイズのパノラマです。フルサイズの合成が終わると置き換わります</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Stop the stitch; the panorama shown before comes back</source>
        <translation>合成を中止し、前に表示していたパノラマに戻します</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>中止しています...</translation>
    </message>
</context>
<context>
    <name>StitcherDlg</name>
    <message>
        <source>Stitcher Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warp surface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cylindrical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spherical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stereographic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flat (scans, maps, aerial)</source>
        <translation>平面の被写体（スキャン、地図、航空写真）</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>SurfaceChoice</name>
    <message>
        <source>Surface</source>
        <translation>投影面</translation>
    </message>
    <message>
        <source>Compose the same photos onto another surface, without registering them again</source>
        <translation>同じ写真を位置合わせし直さずに別の投影面へ合成します</translation>
    </message>
</context>
<context>
    <name>ViewStatus</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 x %2 ピクセル</translation>
    </message>
</context>
</TS>
