// The file service of "main-page" over a test database and a real folder,
// for the tests of features that store files through it.
import { createRepositories, type SqlPort } from '../../db';
import type { DomainBuses } from '../../events';
import { AudioStorage } from '../audio-storage';
import { LocalFileService, type FileServiceDeps } from '../file-service';
import { FilesRepository } from '../files-repository';
import type { AppDataFiles } from '../app-data-files';

export function testFileService(
  db: SqlPort,
  files: AppDataFiles,
  bus: DomainBuses['file'],
  extra: Pick<FileServiceDeps, 'readDuration'> = {},
): LocalFileService {
  return new LocalFileService({
    repository: new FilesRepository(db, createRepositories(db).files),
    storage: new AudioStorage(files),
    files,
    bus,
    ...extra,
  });
}
