// The file library's service over a real database and a data folder, for
// the tests of the features that build on it.
import type { RepositoryInit, SqlPort } from '../../db';
import type { DomainBuses } from '../../events';
import type { AppDataFiles } from '../app-data-files';
import { AudioStorage } from '../audio-storage';
import { LocalFileService } from '../file-service';
import { FilesRepository } from '../files-repository';

export function testFileService(db: SqlPort, init: RepositoryInit, data: AppDataFiles, bus: DomainBuses['file']): LocalFileService {
  return new LocalFileService({ repository: new FilesRepository(db, init), storage: new AudioStorage(data), files: data, bus, readDuration: async () => undefined });
}
