#pragma once

#include <QByteArray>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTextLine>

namespace vornix::test {

// Empty when every character of a laid-out text is drawn with a glyph of a real font; otherwise
// what a person would see instead. With no font for a script at all, Qt draws the script's run
// (the spaces and symbols in it too) with a box engine, which has no font tables; with a font
// that lacks a character, the character gets that font's missing glyph, glyph 0.
inline QString missingGlyphs(const QTextLayout& layout, qsizetype characters)
{
    qsizetype glyphs = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) {
            glyphs += run.glyphIndexes().size();
            if (run.rawFont().fontTable("cmap").isEmpty())
                return QStringLiteral("a run drawn as boxes: no font has its script");
            if (run.glyphIndexes().contains(0))
                return QStringLiteral("a character drawn as the missing-glyph box of %1").arg(run.rawFont().familyName());
        }
    }
    // A cluster may be one glyph for several characters, never none for all.
    if (glyphs == 0 || glyphs < characters / 3)
        return QStringLiteral("%1 glyphs for %2 characters").arg(glyphs).arg(characters);
    return {};
}

}
