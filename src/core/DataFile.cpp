#include "DataFile.h"

#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace records {

namespace {

bool startsWithByteOrderMark(QByteArrayView bytes) { return os::ByteOrderMark(bytes) != os::Bom::None; }

// Whether every line of the bytes ends in CR LF already, the last one too.
bool hasCrLfEnds(QByteArrayView bytes)
{
    return bytes.isEmpty() || (bytes.front() != '\n' && bytes.back() == '\n' && os::PairedLineEnds(bytes));
}

// Whether dropping the CRs of a line (its end left out) and ending a line at each of them find the same
// record header: the line is one either way, with the header's text first, or neither way.
bool sameHeaderEitherWay(QByteArrayView line, int separatorLength, QByteArray &joined)
{
    joined.clear();
    int headers = 0;
    bool firstTextIsHeader = false, seenText = false;
    for (qsizetype from = 0;;) {
        qsizetype cr = line.indexOf('\r', from);
        const QByteArrayView part = line.sliced(from, (cr < 0 ? line.size() : cr) - from);
        const bool header = IsHeader(part, separatorLength);
        headers += header;
        if (!seenText && !part.isEmpty()) {
            seenText = true;
            firstTextIsHeader = header;
        }
        joined.append(part);
        if (cr < 0)
            break;
        from = cr + 1;
    }
    const bool header = IsHeader(joined, separatorLength);
    return headers == (header ? 1 : 0) && (!header || firstTextIsHeader);
}

// Bytes whose lines do not all end in CR LF brought to the form by the rule of line ends; loneCr says whether
// a CR that ends no line was met (and dropped, or taken as a line end).
QByteArray toCrLfEnds(QByteArrayView bytes, int separatorLength, const QString &path, bool &loneCr)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    const char lineEnd = bytes.contains('\n') ? '\n' : '\r';
    loneCr = lineEnd == '\r' && bytes.contains('\r');
    QByteArray joined;
    for (qsizetype from = 0, number = 1; from < bytes.size(); ++number) {
        qsizetype end = bytes.indexOf(lineEnd, from);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(from, end - from);
        from = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
            loneCr = loneCr || end == bytes.size(); // a CR that ends the file ends no line
        }
        if (!line.contains('\r')) {
            out.append(line);
        } else if (sameHeaderEitherWay(line, separatorLength, joined)) {
            out.append(joined);
            loneCr = true;
        } else {
            throw os::FileError(
                QStringLiteral("%1 は %2 行目の途中に CR だけの改行があり、要件の区切りが決められません。"
                               "このファイルは読み書きしません (行末を CR LF にそろえてください)。")
                    .arg(os::NativePath(path))
                    .arg(number));
        }
        out.append("\r\n", 2);
    }
    return out;
}

} // namespace

QByteArray WithCrLfEnds(const QByteArray &bytes, int separatorLength, const QString &path, bool *loneCr)
{
    bool dropped = false;
    QByteArray lines = bytes;
    if (!startsWithByteOrderMark(bytes) && !hasCrLfEnds(bytes))
        lines = toCrLfEnds(bytes, separatorLength, path, dropped);
    // Checked again once lone CRs are gone: they may stand before the mark, and a writer would then put it
    // at the file's start.
    if (startsWithByteOrderMark(bytes) || startsWithByteOrderMark(lines))
        throw os::FileError(QStringLiteral("%1 はバイトオーダーマーク付きの Unicode のファイルです。"
                                           "このファイルは読み書きしません (コード932で保存し直してください)。")
                                .arg(os::NativePath(path)));
    if (loneCr)
        *loneCr = dropped;
    return lines;
}

void CheckCodePageText(QByteArrayView bytes, const QString &path)
{
    const qsizetype at = os::FirstNonCodePageByte(bytes);
    if (at < 0)
        return;
    // The decoder decodes when its result is taken, and only then knows whether the bytes were UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    const qsizetype line = std::count(bytes.begin(), bytes.begin() + at, '\n') + 1;
    throw os::FileError(
        QStringLiteral("%1 はコード932 (Shift_JIS) のテキストではありません (%2 行目に読めないバイトがあります)%3。"
                       "このファイルには書き込みません (コード932で保存し直してください)。")
            .arg(os::NativePath(path))
            .arg(line)
            .arg(utf8.hasError() ? QString() : QStringLiteral("。UTF-8 で保存されたファイルのようです")));
}

bool LineCursor::next()
{
    if (p_ >= end_)
        return false;
    const char *lf = static_cast<const char *>(std::memchr(p_, '\n', end_ - p_));
    const char *stop = lf ? lf : end_;
    text = QByteArrayView(p_, stop - p_ - (lf && lf > p_ && lf[-1] == '\r' ? 1 : 0));
    p_ = lf ? lf + 1 : end_;
    return true;
}

RecordCursor::RecordCursor(QByteArrayView bytes, int separatorLength) : bytes_(bytes)
{
    if (separatorLength > 0 && separatorLength <= wholeSeparatorLength)
        headers_.emplace("\n" + QByteArray(separator, separatorLength));
    first_ = next_ = headers_ && bytes.startsWith(QByteArrayView(separator, separatorLength)) ? 0 : headerFrom(0);
}

RecordCursor RecordCursor::At(QByteArrayView bytes, int separatorLength, qsizetype at)
{
    RecordCursor records(bytes, separatorLength);
    const bool header = records.headers_ && at >= 0 && at < bytes.size() && (at == 0 || bytes[at - 1] == '\n') &&
                        IsHeader(bytes.sliced(at), separatorLength);
    records.first_ = records.next_ = header ? at : bytes.size();
    return records;
}

qsizetype RecordCursor::headerFrom(qsizetype from) const
{
    const qsizetype hit = headers_ ? headers_->in(bytes_, from) : -1;
    return hit < 0 ? bytes_.size() : hit + 1;
}

bool RecordCursor::next()
{
    if (next_ == bytes_.size())
        return false;
    const qsizetype begin = next_;
    LineCursor header(bytes_.sliced(begin));
    header.next();
    const qsizetype lines = header.rest().data() - bytes_.data();
    // The next header begins after a line end: the search starts at the one that ends this header.
    next_ = lines > begin && bytes_[lines - 1] == '\n' ? headerFrom(lines - 1) : bytes_.size();
    record = {bytes_.sliced(begin, next_ - begin), header.text, bytes_.sliced(lines, next_ - lines)};
    return true;
}

bool IsHeader(QByteArrayView line, int separatorLength)
{
    return separatorLength > 0 && separatorLength <= wholeSeparatorLength &&
           line.startsWith(QByteArrayView(separator, separatorLength));
}

int FieldInt(QByteArrayView field)
{
    if (auto v = os::TryBytesToInt(field.data(), field.data() + field.size()))
        return *v;
    try {
        os::ThrowNotInteger(LineText(field));
    } catch (const os::ConvertError &e) {
        throw FieldError(e.message(), field.data());
    }
}

QByteArrayView FieldAt(QByteArrayView line, int index)
{
    const char *p = line.data(), *end = p + line.size();
    if (!p)
        return {};
    for (; index > 0; --index) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', end - p));
        if (!comma)
            return {};
        p = comma + 1;
    }
    const char *comma = static_cast<const char *>(std::memchr(p, ',', end - p));
    return QByteArrayView(p, comma ? comma : end);
}

int HeaderNumber(QByteArrayView header) { return FieldInt(FieldAt(header, 1)); }

os::ConvertError NamedFieldError(const QString &path, QByteArrayView bytes, const FieldError &e)
{
    const char *begin = bytes.data(), *end = begin + bytes.size();
    if (e.at && e.at >= begin && e.at <= end)
        return os::ConvertError(QStringLiteral("%1 の %2 行目: %3")
                                    .arg(os::NativePath(path))
                                    .arg(std::count(begin, e.at, '\n') + 1)
                                    .arg(e.message()));
    return os::ConvertError(QStringLiteral("%1: %2").arg(os::NativePath(path), e.message()));
}

QString LineText(QByteArrayView line) { return os::Decode(line); }

void Pieces::copy(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (!views_.empty() && views_.back().end() == bytes.begin() && !lastAdded_)
        views_.back() = QByteArrayView(views_.back().begin(), bytes.end());
    else
        views_.push_back(bytes);
    lastAdded_ = false;
}

void Pieces::add(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    added_.push_back(std::move(bytes));
    views_.push_back(added_.back());
    lastAdded_ = true;
}

void Pieces::keep(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        owners_.push_back(bytes);
}

void Pieces::keepFrom(const Pieces &other)
{
    owners_.insert(owners_.end(), other.owners_.begin(), other.owners_.end());
    for (const QByteArray &bytes : other.added_)
        owners_.push_back(bytes);
}

qsizetype Pieces::size() const
{
    qsizetype size = 0;
    for (const QByteArrayView v : views_)
        size += v.size();
    return size;
}

QByteArray Pieces::joined() const
{
    QByteArray out;
    out.reserve(size());
    for (const QByteArrayView v : views_)
        out.append(v);
    return out;
}

namespace {

// The form of a file as this program last read or wrote it, with the file's state then.
struct Held {
    int separatorLength = 0;
    os::FileState state;
    QByteArray form;
    bool asItStands = true;        // the form is the file's bytes (else they are read again when asked for)
    bool loneCr = false;           // a CR that ends no line made the form differ from them
    std::optional<Pieces> written; // the content written last, joined into form when it is next asked for
    bool codePageText = false;     // the form holds code page text only
    std::optional<int> highest;    // the highest number of its headers, once walked
};

// By path. Two at most: the data file and its archive.
QHash<QString, Held> held;

Held &keepHeld(const QString &path, Held h)
{
    if (held.size() >= 2 && !held.contains(path))
        held.clear();
    return held[path] = std::move(h);
}

} // namespace

std::optional<Pieces> HeldContent(const QString &path)
{
    auto h = held.find(path);
    if (h == held.end() || !h->asItStands || !h->state.same(os::StateAt(path)))
        return std::nullopt;
    if (h->written)
        return *h->written;
    Pieces content;
    content.copy(h->form);
    content.keep(h->form);
    return content;
}

void HoldWritten(const QString &path, const os::FileState &state, Pieces pieces)
{
    auto h = held.find(path);
    if (h == held.end())
        return;
    if (!state.known()) {
        held.erase(h);
        return;
    }
    *h = Held{h->separatorLength, state, QByteArray(), true, false, std::move(pieces), false, std::nullopt};
}

bool DataFile::exists() const { return os::FileExists(path_); }

const QByteArray &DataFile::form()
{
    if (loaded_)
        return form_;
    if (auto h = held.find(path_);
        h != held.end() && h->separatorLength == separatorLength_ && h->state.same(os::StateAt(path_))) {
        if (h->written) {
            h->form = h->written->joined();
            h->written.reset();
        }
        form_ = h->form;
        asItStands_ = h->asItStands;
        loneCr_ = h->loneCr;
        state_ = h->state;
        loaded_ = true;
        return form_;
    }
    held.remove(path_);
    os::FileState state;
    const QByteArray bytes = os::ReadAll(path_, &state);
    form_ = WithCrLfEnds(bytes, separatorLength_, path_, &loneCr_);
    loaded_ = true;
    state_ = state;
    asItStands_ = form_.constData() == bytes.constData();
    if (!asItStands_)
        bytes_ = bytes;
    if (state.known())
        keepHeld(path_, {separatorLength_, state, form_, asItStands_, loneCr_, std::nullopt, false, std::nullopt});
    return form_;
}

QByteArray DataFile::bytes()
{
    form();
    if (asItStands_)
        return form_;
    if (bytes_.isNull())
        bytes_ = os::ReadAll(path_);
    return bytes_;
}

QByteArray DataFile::bytesToKeep()
{
    form();
    return loneCr_ ? form_ : bytes();
}

void DataFile::checkCodePageText()
{
    const QByteArray &bytes = form();
    auto h = held.find(path_);
    const bool heldNow = h != held.end() && h->state.same(state_);
    if (heldNow && h->codePageText)
        return;
    CheckCodePageText(bytes, path_);
    if (heldNow)
        h->codePageText = true;
}

int DataFile::highestNumber()
{
    if (separatorLength_ <= 0)
        return 0;
    const QByteArray &bytes = form();
    auto h = held.find(path_);
    const bool heldNow = h != held.end() && h->state.same(state_);
    if (heldNow && h->highest)
        return *h->highest;
    int highest = 0;
    for (RecordCursor records(bytes, separatorLength_); records.next();) {
        const QByteArrayView number = FieldAt(records.record.header, 1);
        if (auto n = os::TryBytesToInt(number.begin(), number.end()))
            highest = std::max(highest, *n);
    }
    if (heldNow)
        h->highest = highest;
    return highest;
}

std::optional<int> DataFile::knownHighestNumber() const
{
    const auto h = held.constFind(path_);
    return h != held.cend() && h->state.same(state_) ? h->highest : std::nullopt;
}

void DataFile::noteHighestNumber(int highest)
{
    if (auto h = held.find(path_); h != held.end() && h->state.same(state_))
        h->highest = highest;
}

const QByteArray &DataFile::formToWrite()
{
    checkCodePageText();
    return form_;
}

void DataFile::hold(const os::FileState &state, Pieces pieces, std::optional<int> highest)
{
    loaded_ = false;
    form_.clear();
    bytes_.clear();
    if (!state.known()) {
        held.remove(path_);
        return;
    }
    // Every byte written is code page text: the new ones were encoded, the others were checked before.
    keepHeld(path_, {separatorLength_, state, QByteArray(), true, false, std::move(pieces), true, highest});
}

void DataFile::replace(Pieces pieces, const std::function<void()> &beforeReplace, std::optional<int> highest)
{
    Replacement replacement(*this, std::move(pieces));
    if (highest)
        replacement.setHighestNumber(*highest);
    if (beforeReplace)
        beforeReplace();
    replacement.commit();
}

DataFile::Replacement::Replacement(DataFile &file, Pieces pieces)
    : file_(file), pieces_(std::move(pieces)), save_(file.path_, pieces_.views())
{
    // The file's bytes as they stood when the form was taken: the save hands them to the history instead of
    // reading the file again, as long as the file is still in that state.
    if (file.loaded_ && file.asItStands_)
        save_.holdsBefore(file.form_, file.state_);
}

void DataFile::Replacement::commit()
{
    save_.commit();
    pieces_.keep(file_.form_);
    file_.hold(save_.state(), std::move(pieces_), highest_);
}

} // namespace records
