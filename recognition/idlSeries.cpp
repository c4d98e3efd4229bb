#include "recognition/idlSeries.h"

#include "programFrame/heapReuse.h"
#include "programFrame/outputFiles.h"
#include "ImageContent/parallelFor.h"
#include "ImageContent/report.h"
#include "recognition/imageSeries.h"
#include "recognition/outside/io/imageReading.h"
#include "recognition/outside/widgets/fileDialogs.h"
#include "recognition/outside/widgets/imageDrawing.h"
#include "recognition/resultFiles.h"
#include "recognition/seriesMemory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include "recognition/outside/io/fileNames.h"

namespace {

const double kDegToRad = 0.017453292519943295;

bool finite3(const FeatureVector &v) {
  if (v.numDims() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Halves away from zero, as the drawing positions are rounded.
int roundToPixel(double v) {
  const double r = std::round(v);
  return r > 2e9 ? 2000000000 : (r < -2e9 ? -2000000000 : static_cast<int>(r));
}

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

bool askIDLSeriesFiles(QWidget *parent, const QString &qsImagesDir, const QString &qsResultsDir,
                       bool bWriting, IDLSeriesFiles &files) {
  files = IDLSeriesFiles();
  files.qsExpFile = FileDialogs::getOpenFileName(parent, "Select Experiment File (IDL)",
                                                 qsImagesDir,
                                                 "Experiment files (*.idl);;All files (*.*)");
  if (files.qsExpFile.isEmpty()) {
    reportErr() << "ERROR: No experiment file selected!" << std::endl;
    return false;
  }
  files.qsResultFile = FileDialogs::getSaveFileName(parent, "Select Result File", qsResultsDir,
                                                    "Result files (*.idl);;All files (*.*)");
  // The series writes its list where the dialog names it; no name, no list
  // to open.
  if (files.qsResultFile.isEmpty()) {
    reportErr() << "ERROR: Couldn't open file !" << std::endl;
    return false;
  }
  if (bWriting) {
    files.qsSaveDir = FileDialogs::getExistingDirectory(
        parent, "Select directory for result images", qsResultsDir);
    if (files.qsSaveDir.isEmpty()) return false;
    files.qsTextResultFile = FileDialogs::getSaveFileName(
        parent, "Select Result Text File", files.qsSaveDir, "Result files (*.txt);;All files (*.*)");
    if (files.qsTextResultFile.isEmpty()) return false;
  }
  return true;
}

std::vector<std::string> imageSideFiles(const std::string &sImgPath, int nGPFrame) {
  const std::string::size_type slash = sImgPath.rfind('/');
  const std::string sDir = slash == std::string::npos ? "" : sImgPath.substr(0, slash + 1);
  const std::string sName = slash == std::string::npos ? sImgPath : sImgPath.substr(slash + 1);
  return {sDir + "maps/" + resultStem(sImgPath) + "-map.png",
          sDir + "maps/" + calibrationFileName(sName, nGPFrame), sDir + "maps/camera.default"};
}

std::string listEntryName(const std::string &sImgPath, const std::string &sListFile) {
  namespace fs = std::filesystem;
  if (sImgPath.empty() || sImgPath[0] == '/') return sImgPath;
  std::error_code error;
  fs::path listDir = fs::path(sListFile).parent_path();
  if (listDir.empty()) listDir = ".";
  // The way as written ("lists/../imgs/a.png" from "res" gives
  // "../imgs/a.png") when it leads to the image; otherwise, with symbolic
  // links on the way, the way between the resolved names, as the system
  // resolves them when the list is read.
  const fs::path written = fs::absolute(sImgPath, error).lexically_normal().lexically_relative(
      fs::absolute(listDir, error).lexically_normal());
  if (!error && !written.empty() && fs::equivalent(listDir / written, sImgPath, error) && !error)
    return written.string();
  error.clear();
  const fs::path image = fs::weakly_canonical(fs::absolute(sImgPath, error), error);
  if (error) return sImgPath;
  const fs::path base = fs::weakly_canonical(fs::absolute(listDir, error), error);
  if (error) return sImgPath;
  const fs::path relative = image.lexically_relative(base);
  return relative.empty() ? image.string() : relative.string();
}

std::string resultStem(const std::string &sImgPath) {
  const std::string::size_type slash = sImgPath.rfind('/');
  std::string sStem = slash == std::string::npos ? sImgPath : sImgPath.substr(slash + 1);
  const std::string::size_type dot = sStem.rfind('.');
  if (dot != std::string::npos) sStem.erase(dot);
  return sStem;
}

namespace {

std::string imagePath(const std::string &sName, const QString &qsImgDir) {
  return sName[0] == '/' ? sName : localName(qsImgDir) + sName;
}

// A result file that would replace an input: reported, true.
bool replacesInput(const std::string &sOutput, const FileSet &inputs) {
  const std::string in = inputs.find(sOutput);
  if (in.empty()) return false;
  reportErr() << "ERROR: Result file '" << sOutput << "' would overwrite the input '" << in
              << "'!" << std::endl;
  return true;
}

// Everything a series can find out before its first image: result files
// that cannot be written or would replace an input, and images whose result
// files would replace each other's. False after the message; nothing has
// been written then.
bool checkSeriesOutputs(const ImgDescrList &idl, const QString &qsImgDir,
                        const std::string &sResultFile, const QString &qsSaveDir,
                        const QString &qsTextResultFile, bool bWriting,
                        const FileSet &inputs) {
  if (!sResultFile.empty()) {
    if (!canWriteOutput(sResultFile)) {
      reportErr() << "ERROR: Couldn't open file " << sResultFile << "!" << std::endl;
      return false;
    }
    if (replacesInput(sResultFile, inputs)) return false;
  }
  if (!bWriting) return true;
  const std::string sTextFile = localName(qsTextResultFile);
  if (!canWriteOutput(sTextFile)) {
    reportErr() << "ERROR: Couldn't open file " << sTextFile << "!" << std::endl;
    return false;
  }
  if (replacesInput(sTextFile, inputs)) return false;
  if (sameFile(sTextFile, sResultFile)) {
    reportErr() << "ERROR: Result file and text result file are the same file '" << sTextFile
                << "'!" << std::endl;
    return false;
  }
  const std::string sDir = localName(qsSaveDir);
  FileSet listFiles;
  listFiles.add(sResultFile);
  listFiles.add(sTextFile);
  std::map<std::string, std::string> stems;  // result name -> image path
  for (unsigned i = 0; i < idl.size(); ++i) {
    const std::string &sName = idl[i].m_sName;
    if (sName.empty()) continue;
    const std::string sPath = imagePath(sName, qsImgDir);
    const std::string sStem = resultStem(sPath);
    const auto seen = stems.find(sStem);
    if (seen != stems.end() && !sameFile(seen->second, sPath)) {
      reportErr() << "ERROR: Images '" << seen->second << "' and '" << sPath
                  << "' would write the same result files '" << sDir << "/" << sStem
                  << "-...' (give the images distinct names)!" << std::endl;
      return false;
    }
    stems[sStem] = sPath;
    for (const char *suffix : {"-detect.png", "-scene-seg.png", "-obj1.mat"}) {
      const std::string sOut = sDir + "/" + sStem + suffix;
      if (replacesInput(sOut, inputs)) return false;
      if (!listFiles.find(sOut).empty()) {
        reportErr() << "ERROR: Result file '" << sOut << "' is also the result list!"
                    << std::endl;
        return false;
      }
    }
  }
  return true;
}

// Names the list format cannot hold: the quote that ends a name, and line
// breaks or other control characters that end the line. Reported, true.
bool refuseListName(const std::string &sName) {
  for (const char c : sName)
    if (c == '"' || (unsigned char)c < 0x20 || c == 0x7f) {
      reportErr() << "ERROR: Image name '" << sName << "' cannot be written to a result list "
                  << "(it holds a '\"' or a control character)!" << std::endl;
      return true;
    }
  return false;
}

// True when the name is written in place (a FIFO, a device, one of the
// process's own streams such as /dev/stdout): it is written only once.
bool isSpecialFile(const std::string &sName) {
  return !sName.empty() && outputPlace(sName).kind == OutputPlace::kInPlace;
}

// The first nRan entries of the list without those of the images that
// could not be read: a result list names only images that were searched.
ImgDescrList searchedEntries(const ImgDescrList &list, unsigned nRan,
                             const std::vector<bool> &unread) {
  ImgDescrList listed = list;
  listed.keepFirst(nRan);
  for (unsigned i = listed.size(); i-- > 0;)
    if (unread[i]) listed.erase(i);
  return listed;
}

// The files of a series that say which images ran: the text result file
// (none without a name) with the lines of the images that ran, the result
// list (none without a name) with the entries of the images that ran, and
// the result files of those images. They are replaced together, each whole
// through a temporary file, text first, the list next and the result files
// last, so that neither file is ever ahead of the other but by the text
// naming the images of the last save (between its rename and the list's)
// and no result file stands for an image the list does not name; when one
// cannot be written all stay as they were. A list or text file that is no
// regular file (a FIFO, a device) is written only once, when the series
// ends.
class SeriesRecord {
 public:
  SeriesRecord(const std::string &sTextFile, const std::string &sResultFile,
               const ImgDescrList &list)
      : m_sTextFile(sTextFile), m_sResultFile(sResultFile), m_list(list),
        m_bTextSpecial(isSpecialFile(sTextFile)), m_bListSpecial(isSpecialFile(sResultFile)),
        m_unread(list.size(), false), m_lastSave(std::chrono::steady_clock::now()) {}

  // Image i could not be read: the list leaves it out.
  void imageUnread(unsigned i) { m_unread[i] = true; }

  // Image nRan - 1 ran, with its text lines and its result files: saved
  // when the last save is kSeriesSaveInterval ago.
  bool imageRan(unsigned nRan, const std::string &sLines, OutputSet &files) {
    m_sText += sLines;
    m_files.append(files);
    m_nRan = nRan;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_lastSave;
    return since.count() < kSeriesSaveInterval || save();
  }
  // The series ends: the images that ran are saved, and the files that are
  // no regular files written. An end before the first image leaves the
  // regular files as they were.
  bool end() {
    if (m_nRan > m_nSaved && !save()) return false;
    if (m_bTextSpecial && !writeText(m_sTextFile, nullptr)) return false;
    if (m_bListSpecial && !writeList(m_sResultFile, nullptr)) return false;
    return true;
  }
  // The series ran to its end: the whole list, even an empty one.
  bool complete(unsigned n) {
    m_nRan = n;
    if ((m_bNeverSaved || m_nSaved < n) && !save()) return false;
    return end();
  }

 private:
  bool save() {
    OutputSet outputs;
    if (!m_sTextFile.empty() && !m_bTextSpecial && !writeText(m_sTextFile, &outputs)) {
      m_files.discard();
      return false;
    }
    if (!m_sResultFile.empty() && !m_bListSpecial && !writeList(m_sResultFile, &outputs)) {
      m_files.discard();
      return false;
    }
    if (!outputs.commit()) {
      // The text file, renamed first, still waits under its temporary name
      // when it was its rename that failed.
      if (!m_sTextFile.empty() && outputs.temporaryOf(m_sTextFile) != m_sTextFile)
        reportErr() << kTextFailure << m_sTextFile << "'!" << std::endl;
      else
        reportErr() << "ERROR: Couldn't write file " << m_sResultFile << "!" << std::endl;
      m_files.discard();
      return false;
    }
    m_lastSave = std::chrono::steady_clock::now();
    m_nSaved = m_nRan;
    m_bNeverSaved = false;
    // Named by the list now: the images' result files.
    return m_files.commit();
  }
  // Into the set, or without one in place (a FIFO, a device).
  bool writeText(const std::string &sName, OutputSet *outputs) {
    const auto write = [this](const char *path) {
      std::ofstream file(path, std::ios::trunc | std::ios::binary);
      file << m_sText;
      file.close();
      return !file.fail();
    };
    if (outputs ? outputs->write(sName, write) : writeOutput(sName, write)) return true;
    reportErr() << kTextFailure << sName << "'!" << std::endl;
    return false;
  }
  bool writeList(const std::string &sName, OutputSet *outputs) {
    const ImgDescrList ran = searchedEntries(m_list, m_nRan, m_unread);
    const auto write = [&ran](const char *path) { return ran.save(path); };
    if (outputs ? outputs->write(sName, write) : writeOutput(sName, write)) return true;
    reportErr() << "ERROR: Couldn't write file " << sName << "!" << std::endl;
    return false;
  }

  static constexpr const char *kTextFailure =
      "Error in REDEvad::processTestImgIDL(): Couldn't write file '";
  const std::string m_sTextFile, m_sResultFile;
  const ImgDescrList &m_list;
  const bool m_bTextSpecial, m_bListSpecial;
  std::vector<bool> m_unread;  // the images that could not be read
  std::string m_sText;  // the lines of the images that ran
  OutputSet m_files;    // the result files of the images not saved yet
  unsigned m_nRan = 0, m_nSaved = 0;
  bool m_bNeverSaved = true;
  std::chrono::steady_clock::time_point m_lastSave;
};

// The stale temporaries of a killed run's list, text and result files.
void removeStaleSeriesTemporaries(const ImgDescrList &idl, const QString &qsImgDir,
                                  const std::string &sResultFile, const std::string &sTextFile,
                                  const std::string &sSaveDir) {
  removeStaleTemporaries({sResultFile, sTextFile});
  if (sSaveDir.empty()) return;
  // The result files are named after the images' stems; a temporary holds
  // the first 64 bytes of its file's name.
  std::set<std::string> stems, longStems;
  for (unsigned i = 0; i < idl.size(); ++i)
    if (!idl[i].m_sName.empty()) {
      const std::string sStem = resultStem(imagePath(idl[i].m_sName, qsImgDir));
      stems.insert(sStem);
      if (sStem.size() >= 64) longStems.insert(sStem.substr(0, 64));
    }
  removeStaleTemporaries(sSaveDir, [&](const std::string &sName) {
    for (size_t dash = sName.find('-'); dash != std::string::npos; dash = sName.find('-', dash + 1))
      if (stems.count(sName.substr(0, dash))) return true;
    return sName.size() == 64 && longStems.count(sName) > 0;
  });
}


}  // namespace

namespace {

// Prepares the images of a series on the shared workers, in the list's
// order and at most `ahead` images beyond the one the caller waits for,
// while the caller takes them one by one (waitFor, then taken). The images
// started and not yet taken hold their pixels in memory: a later one waits
// while its pixels would take them above `budget` (the one the caller waits
// for never waits). Stops early when asked (the series ended) or when a
// preparation threw, whose exception waitFor passes on for every image not
// prepared (images being prepared then are finished first: their results
// still count). Joins its thread when destroyed.
class SeriesPreparation {
 public:
  SeriesPreparation(size_t n, size_t ahead, double budget,
                    const std::function<double(size_t)> &cost,
                    const std::function<void(size_t)> &prepare)
      : m_done(n, false), m_running(n, false), m_cost(n, 0.0), m_ahead(ahead) {
    m_thread = std::thread([this, n, budget, cost, prepare] {
      try {
        parallelForEach(n, [&](size_t i) {
          const double pixels = cost(i);
          {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto mayStart = [&] {
              return m_stop || i == m_next ||
                     (i < m_next + m_ahead && m_held + pixels <= budget);
            };
            // Until its turn comes the thread helps with the loops of the
            // images already running (the last of a series would otherwise
            // run alone while threads wait here).
            while (!mayStart()) {
              lock.unlock();
              const bool helped = helpWithInnerLoop();
              lock.lock();
              if (!helped) m_changed.wait_for(lock, std::chrono::milliseconds(2), mayStart);
            }
            if (m_stop) return;
            m_cost[i] = pixels;
            m_held += pixels;
            m_running[i] = true;
          }
          try {
            prepare(i);
          } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure) m_failure = std::current_exception();
            m_stop = true;
            m_running[i] = false;
            m_changed.notify_all();
            return;
          }
          std::lock_guard<std::mutex> lock(m_mutex);
          m_running[i] = false;
          m_done[i] = true;
          m_changed.notify_all();
        });
      } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure) m_failure = std::current_exception();
        m_stop = true;
        m_changed.notify_all();
      }
    });
  }
  ~SeriesPreparation() {
    stop();
    m_thread.join();
  }

  // Waits until image i is prepared; throws what a preparation threw when
  // image i will not be.
  void waitFor(size_t i) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_done[i] || (m_failure && !m_running[i]); });
    if (!m_done[i]) std::rethrow_exception(m_failure);
  }
  // Image i is taken: the workers may go one image further.
  void taken(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = i + 1;
    m_held -= m_cost[i];
    m_changed.notify_all();
  }
  void stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<bool> m_done;
  std::vector<bool> m_running;  // being prepared now
  std::vector<double> m_cost;  // the pixels of each image started
  double m_held = 0;           // those of the images started and not taken
  size_t m_next = 0, m_ahead;
  bool m_stop = false;
  std::exception_ptr m_failure;
  std::thread m_thread;
};

}  // namespace

bool runIDLSeries(ImgDescrList &idlExperiment, const QString &qsImgDir,
                  const QString &qsResultFile, const QString &qsSaveDir,
                  const QString &qsTextResultFile, bool bWriting,
                  const FileSet &inputs, const IDLImageRunner &runImage,
                  const IDLImagePreparer &prepareImage,
                  const std::function<bool()> &stopRequested) {
  const std::string sResultFile = localName(qsResultFile);
  if (bWriting) {
    if (qsSaveDir.isEmpty()) {
      reportErr() << "ERROR: Result dir requested, but dir name is empty!" << std::endl;
      return false;
    }
    const std::string sSaveDir = localName(qsSaveDir);
    if (!isDirectory(sSaveDir)) {
      reportOut() << "  Creating result directory..." << std::endl;
      if (mkdir(sSaveDir.c_str(), 0777) != 0 && !isDirectory(sSaveDir)) {
        reportErr() << "Error in REDEvad::performIDLTestSeries(): Couldn't create result directory '"
                    << localName(qsSaveDir) << "'!" << std::endl;
        return false;
      }
    }
    if (qsTextResultFile.isEmpty()) {
      reportErr() << "ERROR: Result dir requested, but text result file is empty!" << std::endl;
      return false;
    }
  }
  if (!checkSeriesOutputs(idlExperiment, qsImgDir, sResultFile, qsSaveDir, qsTextResultFile,
                          bWriting, inputs))
    return false;
  // The result list names every image as seen from the list's own folder
  // (absolute names stay absolute), so that it reads back from anywhere.
  ImgDescrList idInitial = idlExperiment;
  ImgDescrList idTight = idlExperiment;
  if (!sResultFile.empty())
    for (unsigned i = 0; i < idInitial.size(); ++i) {
      std::string &sName = idInitial[i].m_sName;
      if (sName.empty()) continue;
      sName = listEntryName(imagePath(sName, qsImgDir), sResultFile);
      if (refuseListName(sName)) return false;
    }
  // As the images run, the text results and the result list are both
  // replaced whole by those of the images that ran so far (the text results
  // of this series start empty), together with the images' result files.
  // Until the first image ran all stay as they were: a run that ends before
  // it leaves no result of its own.
  const std::string sTextFile = bWriting ? localName(qsTextResultFile) : std::string();
  removeStaleSeriesTemporaries(idlExperiment, qsImgDir, sResultFile, sTextFile,
                               bWriting ? localName(qsSaveDir) : std::string());
  SeriesRecord record(sTextFile, sResultFile, idInitial);

  std::vector<std::vector<Hypothesis>> vvHypos(idlExperiment.size());
  reportOut() << "    Debugging info for idlExperiment:" << std::endl;
  idlExperiment.print();

  const unsigned n = idlExperiment.size();
  unsigned nUnread = 0;
  std::unique_ptr<SharedHeapsInUse> sharedHeaps;
  std::unique_ptr<SeriesPreparation> prepared;
  // Up to two images a thread ahead, and images of at most
  // seriesPixelBudget() pixels in memory at once beside the one taken next;
  // the memory one image frees stays for the others (declared first, so
  // given back after the preparation's thread has ended). Without a thread
  // to spare (the system refuses one) each image is prepared as it runs.
  if (prepareImage && workerThreads() > 1 && n > 1) {
    sharedHeaps.reset(new SharedHeapsInUse);
    try {
      prepared.reset(new SeriesPreparation(
          n, 2 * (size_t)workerThreads(), seriesPixelBudget(),
          [&](size_t i) {
            const std::string &sName = idlExperiment[i].m_sName;
            if (sName.empty()) return 0.0;
            const QSize size = imageFileSize(qtName(imagePath(sName, qsImgDir)));
            return size.isValid() ? (double)size.width() * size.height() : 0.0;
          },
          [&](size_t i) {
            const std::string &sName = idlExperiment[i].m_sName;
            if (!sName.empty())
              prepareImage(qtName(imagePath(sName, qsImgDir)),
                           static_cast<int>(i));
          }));
    } catch (const std::system_error &) {
    }
  }
  try {
    for (unsigned i = 0; i < n; ++i) {
      if (prepared) prepared->waitFor(i);
      reportOut() << "  Processing image " << i + 1 << " of " << n << "..." << std::endl
                  << std::endl;
      const std::string sName = idlExperiment[i].m_sName;
      OutputSet files;
      if (sName.empty()) {
        // Skipped: it counts as run and stays in its place in the list.
        if (prepared) prepared->taken(i);
        if (!record.imageRan(i + 1, "", files)) return false;
        continue;
      }
      const std::string sPath = imagePath(sName, qsImgDir);
      idTight[i].m_sName = sPath;
      std::string sLines;
      const SeriesImageOutcome outcome =
          runImage(qtName(sPath), static_cast<int>(i), qsSaveDir, vvHypos[i],
                   idInitial[i], idTight[i], sLines, files);
      if (prepared) prepared->taken(i);
      // A result file that could not be written ends the series: the disk
      // is full or the folder gone. The image is not counted as run (its
      // files written so far go); the images before it are.
      if (outcome == SeriesImageOutcome::writeFailed) {
        files.discard();
        record.end();
        return false;
      }
      if (outcome == SeriesImageOutcome::unreadable) {
        ++nUnread;
        record.imageUnread(i);
      }
      // The entries up to this one ran; those after it are left out.
      if (!record.imageRan(i + 1, sLines, files)) return false;
      if (stopRequested && i + 1 < n && stopRequested()) {
        reportErr() << seriesStoppedLine(i + 1, n) << std::endl;
        return record.end() && nUnread == 0;
      }
    }
  } catch (...) {
    // Out of memory: the images that ran before it stand (the files of
    // the image it ended went with its set).
    record.end();
    throw;
  }
  if (!record.complete(n)) return false;
  reportOut() << "================================" << std::endl;
  // The other images ran and their results stand; the series still failed.
  if (nUnread > 0) {
    reportErr() << "ERROR: " << nUnread << " of " << n << " image(s) could not be read!"
                << std::endl;
    return false;
  }
  return true;
}

std::string seriesStoppedLine(unsigned done, unsigned n) {
  return "Series stopped after image " + std::to_string(done) + " of " + std::to_string(n) +
         ": the window is closing.";
}

Rect rectFromHypothesis(const Hypothesis &h, double score) {
  Rect r;
  r.x1 = h.nBoxX1;
  r.y1 = h.nBoxY1;
  r.x2 = h.nBoxX1 + h.nBoxWidth;
  r.y2 = h.nBoxY1 + h.nBoxHeight;
  r.score = std::isfinite(score) ? score : 0.0;
  r.tag = h.nTag;
  return r;
}

void fillResultEntries(const std::vector<Hypothesis> &vResult,
                       const std::vector<Hypothesis> &vTight, bool bScoreMDL,
                       ImgDescr &idInitial, ImgDescr &idTight) {
  idInitial.m_vRects.clear();
  idTight.m_vRects.clear();
  for (size_t k = 0; k < vResult.size(); ++k) {
    const double score = bScoreMDL ? vResult[k].dScoreMDL : vResult[k].dScore;
    idInitial.m_vRects.push_back(rectFromHypothesis(vResult[k], score));
    if (k < vTight.size()) idTight.m_vRects.push_back(rectFromHypothesis(vTight[k], score));
  }
}

bool poseFacingAngle(const std::string &sPose, bool bFlipped, double &angle) {
  const std::string::size_type p = sPose.find("az");
  if (p == std::string::npos) return false;
  const int a = std::atoi(sPose.substr(p + 2, 3).c_str());
  double deg = -a;
  if (bFlipped) deg = 180 - deg;
  deg += 90;
  angle = deg * kDegToRad;
  return true;
}

GroundPlaneResult groundPlaneConstruction(Calibration &cal, const Hypothesis &h,
                                          float fObjHeight, const std::string &sPose,
                                          float fWorldScale) {
  GroundPlaneResult g;
  // 1. The foot point and the ground under it.
  g.Fx = h.x;
  g.Fy = h.y + h.nBoxHeight / 2;
  FeatureVector F(3, 1.0f);
  F[0] = static_cast<float>(g.Fx);
  F[1] = static_cast<float>(g.Fy);
  FeatureVector G;
  if (!cal.posOnGroundPlane(F, G) || !finite3(G)) return g;
  g.G = G;
  g.ground = G;
  // 2. The ground's normal there.
  const FeatureVector N = cal.projectIntoGroundPlane(F);
  // 3. The head point at the object's height above the ground point.
  // Without a positive world scale the height has no length in the world.
  if (!(fWorldScale > 0) || !std::isfinite(fObjHeight) || !finite3(N)) return g;
  const FeatureVector H = G + N * (fObjHeight / fWorldScale);
  if (!finite3(H)) return g;
  g.H = H;
  // 4. Its image point.
  FeatureVector Hi;
  g.bHead = cal.world2Img(H, Hi);
  if (g.bHead) {
    g.Hix = Hi[0];
    g.Hiy = Hi[1];
  }
  // 5. The top point seen on the upright plane through the ground point:
  // G becomes the object's top as the box shows it.
  FeatureVector T(3, 1.0f);
  T[0] = static_cast<float>(h.x);
  T[1] = static_cast<float>(h.y - h.nBoxHeight / 2);
  cal.prepareMatrices();
  const FeatureVector P = cal.m_vGP;
  FeatureVector V(4);
  FeatureVector top = g.G;
  if (cal.intersectWithPlane(T, P, top, V) && finite3(top)) g.G = top;
  // 6.-8. The facing direction from the pose's azimuth.
  double angle = 0;
  if (!poseFacingAngle(sPose, h.bFlipped, angle)) return g;
  FeatureVector D;
  cal.rotateInGroundPlane(static_cast<float>(angle), N, D);
  if (!finite3(D)) return g;
  g.D = D;
  FeatureVector Ti;
  g.bFacing = g.bHead && cal.world2Img(H + D * (2.0f / fWorldScale), Ti);
  if (g.bFacing) {
    g.Tix = Ti[0];
    g.Tiy = Ti[1];
  }
  return g;
}

void drawGroundPlaneConstruction(ImageDrawing &view, const GroundPlaneResult &g) {
  if (!g.bHead) return;
  const int hx = roundToPixel(g.Hix), hy = roundToPixel(g.Hiy);
  view.drawLine(roundToPixel(g.Fx), roundToPixel(g.Fy), hx, hy, QColor(255, 255, 255), true);
  view.drawCross(hx, hy, QColor(200, 200, 200), true);
  if (!g.bFacing) return;
  const int tx = roundToPixel(g.Tix), ty = roundToPixel(g.Tiy);
  view.drawLine(hx, hy, tx, ty, QColor(255, 255, 255), true);
  view.drawCross(tx, ty, QColor(255, 255, 255), true);
}

std::string idlTextLine(int nImgNumber, int k, const Hypothesis &h, const FeatureVector &G,
                        const FeatureVector &H, const FeatureVector &D) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << nImgNumber << "  " << k << "  " << h.x << "  " << h.y << "  " << finiteOrZero(h.dScale)
    << "  " << h.nCategory << "  " << h.nBoxX1 << "  " << h.nBoxY1 << "  " << h.nBoxWidth << "  "
    << h.nBoxHeight << "  " << finiteOrZero(h.dScore) << "  " << finiteOrZero(h.dScoreMDL) << "  "
    << finiteOrZero(h.dDist) << "  " << finiteOrZero(h.dSize) << "  ";
  for (const FeatureVector *v : {&G, &H, &D})
    for (int i = 0; i < 3; ++i) s << finiteOrZero(i < v->numDims() ? (*v)[i] : 0.0f) << "  ";
  s << "\n";
  return s.str();
}

std::string idlTextLines(int nImgNumber, const std::vector<Hypothesis> &vHypos,
                         const std::function<GroundPlaneResult(const Hypothesis &)> &ground) {
  std::string sLines;
  for (size_t k = 0; k < vHypos.size(); ++k) {
    const GroundPlaneResult g = ground ? ground(vHypos[k]) : GroundPlaneResult();
    sLines += idlTextLine(nImgNumber, static_cast<int>(k), vHypos[k], g.G, g.H, g.D);
  }
  return sLines;
}

bool appendIDLTextLines(const std::string &sTextFile, int nImgNumber,
                        const std::vector<Hypothesis> &vHypos,
                        const std::function<GroundPlaneResult(const Hypothesis &)> &ground) {
  return appendIDLText(sTextFile, idlTextLines(nImgNumber, vHypos, ground));
}

bool appendIDLText(const std::string &sTextFile, const std::string &sLines) {
  // The lines so far and this image's, written whole through a temporary
  // file: a full disk never leaves a cut line behind.
  std::string sText;
  struct stat info;
  if (stat(sTextFile.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::ifstream in(sTextFile.c_str(), std::ios::binary);
    if (!in) {
      reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't open file '" << sTextFile
                  << "'!" << std::endl;
      return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    sText = all.str();
  }
  sText += sLines;
  const bool written = writeOutput(sTextFile, [&sText](const char *path) {
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    file << sText;
    file.close();
    return !file.fail();
  });
  if (!written)
    reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't write file '" << sTextFile
                << "'!" << std::endl;
  return written;
}

namespace {

QByteArray pngBytes(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return QByteArray();
  return bytes;
}

// Writes the bytes through `write` (writeOutput or an output set's write).
bool writeBytes(const std::string &sName, const QByteArray &bytes,
                const std::function<bool(const std::string &,
                                         const std::function<bool(const char *)> &)> &write) {
  if (bytes.isEmpty()) return false;
  return write(sName, [&bytes](const char *path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.constData(), bytes.size());
    file.close();
    return !file.fail();
  });
}

}  // namespace

EncodedIDLImages encodeIDLImages(bool bWriteResults, bool bWriteSegs, const QImage &sourceView,
                                 const std::vector<OpGrayImage> &vImgSegment, int nGrayWidth,
                                 int nGrayHeight) {
  EncodedIDLImages e;
  if (bWriteResults) e.detectPng = pngBytes(sourceView);
  if (bWriteSegs)
    e.scenePng = pngBytes(sceneSegmentationMax(nGrayWidth, nGrayHeight, vImgSegment, e.nLeftOut)
                              .getQtImage(true));
  return e;
}

bool writeIDLImageFiles(const std::string &sResultDir, const std::string &sImgName,
                        bool bWriteResults, bool bWriteSegs, const QImage &sourceView,
                        const std::vector<OpGrayImage> &vImgSegment,
                        const std::vector<OpGrayImage> &vImgPFig,
                        const std::vector<OpGrayImage> &vImgPGnd, int nGrayWidth,
                        int nGrayHeight, const FileSet &inputs, OutputSet *into) {
  return writeIDLImageFiles(
      sResultDir, sImgName, bWriteResults, bWriteSegs,
      encodeIDLImages(bWriteResults, bWriteSegs, sourceView, vImgSegment, nGrayWidth, nGrayHeight),
      vImgSegment, vImgPFig, vImgPGnd, inputs, into);
}

bool writeIDLImageFiles(const std::string &sResultDir, const std::string &sImgName,
                        bool bWriteResults, bool bWriteSegs, const EncodedIDLImages &encoded,
                        const std::vector<OpGrayImage> &vImgSegment,
                        const std::vector<OpGrayImage> &vImgPFig,
                        const std::vector<OpGrayImage> &vImgPGnd,
                        const FileSet &inputs, OutputSet *into) {
  const std::string sBase = sResultDir + "/" + resultStem(sImgName);
  const auto write = [into](const std::string &sName,
                            const std::function<bool(const char *path)> &writer) {
    return into ? into->write(sName, writer) : writeOutput(sName, writer);
  };
  bool written = true;
  auto failed = [&written](const std::string &sName) {
    reportErr() << "Error in REDEvad::processTestImgIDL(): Couldn't write file '" << sName << "'!"
                << std::endl;
    written = false;
  };

  if (bWriteResults) {
    const std::string sName = sBase + "-detect.png";
    if (replacesInput(sName, inputs) || !writeBytes(sName, encoded.detectPng, write)) {
      failed(sName);
      reportErr() << "WARNING: Result image couldn't be saved. " << std::endl
                  << "Please make sure to enter a valid destination path." << std::endl;
    }
  }
  if (!bWriteSegs) return written;
  for (size_t k = 0; k < vImgSegment.size(); ++k) {
    if (k >= vImgPFig.size() || k >= vImgPGnd.size()) break;
    const std::string sName = sBase + "-obj" + std::to_string(k + 1) + ".mat";
    if (replacesInput(sName, inputs) || !write(sName, [&](const char *path) {
          return ResultFiles::writePFigPGndMatlab(vImgPFig[k], vImgPGnd[k], path);
        }))
      failed(sName);
  }
  const std::string sScene = sBase + "-scene-seg.png";
  if (encoded.nLeftOut > 0)
    reportErr() << "  WARNING: " << encoded.nLeftOut
                << " segmentation image(s) not of the test image's size left out of " << sScene
                << "." << std::endl;
  if (replacesInput(sScene, inputs) || !writeBytes(sScene, encoded.scenePng, write))
    failed(sScene);
  return written;
}
