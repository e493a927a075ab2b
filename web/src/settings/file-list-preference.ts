// The file list's sort preference: {sortOption: {field, order}} with field
// "createTime" or "size" and order "ASC" or "DESC".
import { StorageKeys } from './keys';
import { readStored, writeStored } from './local-kv';

export interface SortOption {
  field: 'createTime' | 'size';
  order: 'ASC' | 'DESC';
}

export const DEFAULT_SORT_OPTION: SortOption = { field: 'createTime', order: 'DESC' };

/** The option when it is valid, else nothing. */
export function validSortOption(value: unknown): SortOption | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const { field, order } = value as Record<string, unknown>;
  if ((field !== 'createTime' && field !== 'size') || (order !== 'ASC' && order !== 'DESC')) return undefined;
  return { field, order };
}

export function readFileListSortOption(): SortOption {
  const stored = readStored<{ sortOption?: unknown }>(StorageKeys.FILE_LIST_PREFERENCE);
  return validSortOption(stored?.sortOption) ?? { ...DEFAULT_SORT_OPTION };
}

export function writeFileListSortOption(option: unknown): SortOption {
  const sortOption = validSortOption(option) ?? { ...DEFAULT_SORT_OPTION };
  writeStored(StorageKeys.FILE_LIST_PREFERENCE, { sortOption });
  return sortOption;
}
