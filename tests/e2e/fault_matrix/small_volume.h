#pragma once
// A volume too small for the image, under C:\upgrade.tmp: a 4 KiB tmpfs mounted at
// C:\qdx-small-volume, with C:\upgrade.tmp a Unix symbolic link into it, so that the program's
// one write of the image really comes back short, as on a full disk. Wine runs Unix
// programs from CreateProcess; mounting needs root. Unmounted when it goes.
#include <string>

namespace qdx::e2e::fault_matrix {

class SmallVolume {
  public:
    SmallVolume();
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    // Empty when the volume is mounted; else why it could not be.
    const std::string& failure() const { return failure_; }
    // Makes C:\upgrade.tmp a link to an empty file in the volume.
    bool linkTemporaryFile();
    // The volume takes some but not all of the image's 8192 bytes.
    bool takesOnlyPartOfTheImage() const;
    // The file behind the link is still there. Wine deletes a link's target, not
    // the link: once the program has deleted C:\upgrade.tmp, this is false.
    bool filePresent() const;

  private:
    // Runs `script` with /bin/sh; true when it ends with status 0 within 10 s.
    bool shell(const std::string& script, std::string& why) const;

    std::string driveC_;   // Unix path of C:\, without the trailing slash
    std::string mountDir_; // Unix path of the mount point
    bool mounted_ = false;
    std::string failure_;
};

} // namespace qdx::e2e::fault_matrix
