// The summary service with its repositories and template service over a
// real database, for the tests of the features that build on it.
import type { RepositoryInit, SqlPort } from '../../db';
import type { DomainBuses } from '../../events';
import { SummaryResultsRepository } from '../summary-results-repository';
import { LocalSummaryService } from '../summary-service';
import { SummaryTasksRepository } from '../summary-tasks-repository';
import { SummaryTemplateService } from '../template-service';

export function testSummaryServices(db: SqlPort, init: RepositoryInit, bus: DomainBuses['summary'], currentUserId: () => number | null, interfaceLanguage: () => string) {
  const tasks = new SummaryTasksRepository(db, init);
  const results = new SummaryResultsRepository(db, init);
  const templates = new SummaryTemplateService({ db, init, bus, interfaceLanguage });
  const summary = new LocalSummaryService({ tasks, results, templates, bus, currentUserId });
  return { tasks, results, templates, summary };
}
