#pragma once
// The updater library: the application names itself, its version and the address of the
// update list, then asks whether a newer version is ready.
//
//   set_app_name("live"); set_app_version("1.08.1227");
//   set_http_host("http://<server>/meeting/nologin/upgrade/file/list");
//   bool forced; if (check_update(forced)) { hand over to the replacer }
//
// Text arguments are narrow text in the ANSI code page (GBK); a list address that is not text of
// the code page counts as none. The folders are those of the current directory, whatever its
// name (the file system takes it in UTF-8). check_update fetches the signed
// update list (format in update_list.h), and when it names this application with a newer
// version it downloads the list's files, checks each against its SHA-256 digest and only then
// places them, all at once, in the folder "update" under the current directory (a previous
// download there is replaced). Each file is written durably, the download's folders are synced
// before the whole download is renamed to "update", and the current directory after it. It returns true with `forced` taken from the list; false —
// with nothing placed — when there is no newer version, the list or a file cannot be fetched
// (time-outs are bounded), the signing key is missing from deploy.ini ([Update] PublicKey), the
// signature or a digest does not match, or the list is malformed.

void set_app_name(const char* name);
void set_app_version(const char* version);
void set_http_host(const char* url);
bool check_update(bool& forced);
