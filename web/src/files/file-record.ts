// The library's file record, as the program uses the row of "files".

export const FILE_ORIGIN_RECORD = 0;
export const FILE_ORIGIN_IMPORT = 1;
export const FILE_ORIGIN_MOBILE_TRANSFER = 2;

export interface FileRecord {
  id: number;
  title: string;
  titleModifiedByUser: boolean;
  originType: number;
  favorite: number;
  size: number;
  url: string;
  duration: number;
  isGuidePreset: boolean;
  sourceCreatedTime?: number;
  createTime: number;
  updateTime: number;
}

export type NewFileRecord = Partial<Omit<FileRecord, 'id'>>;

export interface AudioRef {
  fileId: number;
  title: string;
  originType: number;
  size: number;
  url: string;
  duration: number;
}

const isTrue = (v: unknown) => v === 1 || v === true;

/** A row read back: flags as flags; a sourceCreatedTime that is not a
 *  positive number dropped. */
export function fileRecordFromRow(row: Record<string, unknown>): FileRecord {
  const record: FileRecord = {
    id: Number(row.id),
    title: typeof row.title === 'string' ? row.title : '',
    titleModifiedByUser: isTrue(row.titleModifiedByUser),
    originType: Number(row.originType ?? 0),
    favorite: Number(row.favorite ?? 0),
    size: Number(row.size ?? 0),
    url: typeof row.url === 'string' ? row.url : '',
    duration: Number(row.duration ?? 0),
    isGuidePreset: isTrue(row.isGuidePreset),
    createTime: Number(row.createTime ?? 0),
    updateTime: Number(row.updateTime ?? 0),
  };
  if (typeof row.sourceCreatedTime === 'number' && row.sourceCreatedTime > 0) record.sourceCreatedTime = row.sourceCreatedTime;
  return record;
}

export const audioRefOf = (f: FileRecord): AudioRef => ({
  fileId: f.id,
  title: f.title,
  originType: f.originType,
  size: f.size,
  url: f.url,
  duration: f.duration,
});
