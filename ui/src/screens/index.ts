import type { ComponentType } from 'react';
import type { ScreenId, ScreenProps } from '../frame';
import { DashboardScreen } from './Dashboard/DashboardScreen';
import { SitesScreen } from './Sites/SitesScreen';
import { CategoriesScreen } from './Categories/CategoriesScreen';
import { TopicsScreen } from './Topics/TopicsScreen';
import { ClustersScreen } from './Clusters/ClustersScreen';
import { TemplatesScreen } from './Templates/TemplatesScreen';
import { QueueScreen } from './Queue/QueueScreen';
import { AgendaScreen } from './Agenda/AgendaScreen';
import { ResearchScreen } from './Research/ResearchScreen';
import { ProductsScreen } from './Products/ProductsScreen';
import { AffiliateScreen } from './Affiliate/AffiliateScreen';
import { AnalyticsScreen } from './Analytics/AnalyticsScreen';
import { ArticlesScreen } from './Articles/ArticlesScreen';
import { PipelineScreen } from './Pipeline/PipelineScreen';
import { LearningScreen } from './Learning/LearningScreen';
import { LibraryScreen } from './Library/LibraryScreen';
import { IntegrationsScreen } from './Integrations/IntegrationsScreen';
import { SettingsScreen } from './Settings/SettingsScreen';
import { UpdatesScreen } from './Updates/UpdatesScreen';

// Every screen the frame can show, by screen id.
export const screens: Record<ScreenId, ComponentType<ScreenProps>> = {
  dashboard: DashboardScreen,
  sites: SitesScreen,
  categories: CategoriesScreen,
  topics: TopicsScreen,
  clusters: ClustersScreen,
  templates: TemplatesScreen,
  queue: QueueScreen,
  agenda: AgendaScreen,
  research: ResearchScreen,
  products: ProductsScreen,
  affiliate: AffiliateScreen,
  analytics: AnalyticsScreen,
  articles: ArticlesScreen,
  pipeline: PipelineScreen,
  learning: LearningScreen,
  style: LibraryScreen,
  integrations: IntegrationsScreen,
  settings: SettingsScreen,
  updates: UpdatesScreen,
};
