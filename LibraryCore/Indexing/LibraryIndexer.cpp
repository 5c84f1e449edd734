#include "LibraryCore/Indexing/LibraryIndexer.h"

namespace kavro {

LibraryIndexer::LibraryIndexer(std::shared_ptr<LibraryRepository> repository) noexcept : m_repository(std::move(repository)) {}

} // namespace kavro
