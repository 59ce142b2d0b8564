#pragma once
// The process-wide list of shared-source objects (layer type 9). Nothing in the application
// creates such an object; the layer operations only hand them to Release.
#include <vector>

class SharedSource {
public:
    SharedSource() = default;
    virtual ~SharedSource() = default;
    SharedSource(const SharedSource&) = delete;
    SharedSource& operator=(const SharedSource&) = delete;

    int useCount = 1;
};

class SharedSourceList {
public:
    // Created empty on the first call and kept for the rest of the process.
    static SharedSourceList& GetInstance();

    void Add(SharedSource* source);
    // Ends one use of source; at zero removes it from the list and deletes it. Null: nothing.
    void Release(SharedSource* source);
    bool Contains(const SharedSource* source) const;

private:
    SharedSourceList() = default;

    std::vector<SharedSource*> sources_;
};
