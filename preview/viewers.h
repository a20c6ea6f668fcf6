#pragma once

// The preview's internal interface: the viewers behind makeFilePreview, one
// source file each, and the helpers they share.

#include <QMimeType>
#include <QString>
#include <filesystem>
#include <optional>

#include "platform/files/result.h"

class QWidget;

namespace tessel::render {
struct Limits;
}

namespace tessel::preview {

namespace fs = std::filesystem;

// Each returns the viewer, or the words saying why the file cannot be shown.
// The image view, like the PDF one, has its picture made by a renderer
// process: a file that fails there turns the view into the card later.
Result<QWidget*> makeImageView(const fs::path& file, QWidget* parent);
Result<QWidget*> makePdfView(const fs::path& file, QWidget* parent);
Result<QWidget*> makeTextView(const fs::path& file, const QMimeType& type, QWidget* parent);

// The limits the renderer of every image view made from now on runs with.
void setImageRenderLimits(const render::Limits& limits);

// The information card; `reason` is shown below the details when present.
QWidget* makeInfoCard(const fs::path& file, const QMimeType& type,
                      const std::optional<QString>& reason, QWidget* parent);

// "12.3 MB (12,345,678 bytes)" in the user's locale; small sizes in bytes only.
QString sizeText(qint64 bytes);

// The name a preview shows for `file`: its last component.
QString displayName(const fs::path& file);

// An error about `file` whose description is `why` after the quoted name.
PlatformError previewError(const fs::path& file, std::error_code code, const QString& why);

}  // namespace tessel::preview
