<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ProgressWidget</name>
    <message>
        <source>updating</source>
        <translation>更新准备中，请稍后...</translation>
    </message>
    <message>
        <source>restart</source>
        <translation>立即体验</translation>
    </message>
    <message>
        <source>live update succeed</source>
        <translation>澄岭星屏更新完成.</translation>
    </message>
    <message>
        <source>update succeed</source>
        <translation>岚桥会客更新完成</translation>
    </message>
    <message>
        <source>update failed</source>
        <translation>更新失败</translation>
    </message>
    <message>
        <source>update unfinished</source>
        <translation>更新未完成，请重新安装程序</translation>
    </message>
</context>
</TS>
