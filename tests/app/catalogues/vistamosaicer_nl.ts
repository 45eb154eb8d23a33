<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>Probe</name>
    <message>
        <source>Language</source>
        <translation>nl</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Ready</source>
        <translation>Ready (nl)</translation>
    </message>
</context>
</TS>
