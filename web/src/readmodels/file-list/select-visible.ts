// The list a page shows: favourites only for the favourite navigation, only
// the given ids for search results, in the sort order; ties newest first,
// then by higher id.
import type { FileListItem } from './projection';
import type { TransferState } from './transfer-slice';

export const HOME_NAV_FAVORITE = 'favorite';

export function selectVisibleFileList(
  state: { transfer: TransferState },
  navigation: string,
  idFilter?: readonly number[],
): FileListItem[] {
  const { fileListItems, fileListSortOption } = state.transfer;
  const ids = idFilter ? new Set(idFilter) : undefined;
  const direction = fileListSortOption.order === 'ASC' ? 1 : -1;
  const field = fileListSortOption.field;
  return fileListItems
    .filter((i) => (navigation === HOME_NAV_FAVORITE ? i.file.favorite === 1 : true))
    .filter((i) => (ids ? ids.has(i.file.id) : true))
    .sort((a, b) => {
      const primary = (Number(a.file[field]) - Number(b.file[field])) * direction;
      if (primary !== 0) return primary;
      if (field !== 'createTime' && a.file.createTime !== b.file.createTime) return b.file.createTime - a.file.createTime;
      return b.file.id - a.file.id;
    });
}
