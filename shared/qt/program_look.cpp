/*
 * Gives a program its shared look: an icon drawn from a built-in SVG at several square sizes, Qt's
 * Japanese translations, and a font list with the Japanese family first. SetUpApplication applies
 * all three to the application.
 */
#include "program_look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTranslator>

// The pictures live in a static library, whose resources are registered
// only when something asks for them.
static void RegisterProgramIcons() { Q_INIT_RESOURCE(builtin_images); }

QIcon ProgramIcon(ProgramKind kind) {
    // The resource has to be registered before the path below can be opened.
    RegisterProgramIcons();
    QSvgRenderer picture(kind == ProgramKind::Server
                             ? QStringLiteral(":/zv/images/server_icon.svg")
                             : QStringLiteral(":/zv/images/client_icon.svg"));
    QIcon icon;
    // A missing or unreadable picture gives an empty icon.
    if (!picture.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a target rectangle the SVG fills the whole pixmap, so it is drawn at size by
        // size.
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void SetUpApplication(QApplication& app, ProgramKind kind) {
    // Qt's own Japanese texts, from the system's Qt translations.
    auto* qtTexts = new QTranslator(&app);
    // If no translation file is found, Qt's texts stay untranslated; the translator is still owned
    // by app.
    if (qtTexts->load(QStringLiteral("qtbase_ja"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);

    QFont font = QApplication::font();
    // The earlier default family stays on as the fallback.
    font.setFamilies({QString::fromLatin1(kJapaneseFontFamily), font.family()});
    QApplication::setFont(font);

    QApplication::setWindowIcon(ProgramIcon(kind));
}
