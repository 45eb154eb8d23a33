<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Probe</name>
    <message>
        <source>Language</source>
        <translation>ja</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Ready</source>
        <translation>Ready (ja)</translation>
    </message>
</context>
</TS>
