#include "imaging/kit/KitSource.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"

#include <cstdio>

std::unique_ptr<CKitSource> CKitSource::OpenFile(const std::filesystem::path& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        kit::SetLastError(kKitErrOpen);
        return nullptr;
    }
    std::unique_ptr<CKitSource> src(new CKitSource);
    int error = kKitOk;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        error = kKitErrRead;
    } else {
        const long length = std::ftell(f);
        if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
            error = kKitErrRead;
        } else {
            try {
                src->m_owned.resize(static_cast<std::size_t>(length));
            } catch (const std::bad_alloc&) {
                error = kKitErrMemory;
            }
            if (error == kKitOk && length > 0 &&
                std::fread(src->m_owned.data(), 1, src->m_owned.size(), f) != src->m_owned.size())
                error = kKitErrRead;
        }
    }
    std::fclose(f);
    if (error != kKitOk) {
        kit::SetLastError(error);
        return nullptr;
    }
    src->m_data = src->m_owned.data();
    src->m_size = src->m_owned.size();
    kit::SetLastError(kKitOk);
    return src;
}

std::unique_ptr<CKitSource> CKitSource::OpenMemory(const std::uint8_t* data, std::size_t size)
{
    if (!data && size) {
        kit::SetLastError(kKitErrArgument);
        return nullptr;
    }
    std::unique_ptr<CKitSource> src(new CKitSource);
    src->m_data = data;
    src->m_size = size;
    kit::SetLastError(kKitOk);
    return src;
}
